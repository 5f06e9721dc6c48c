import { describe, it, expect, beforeEach } from 'vitest'
import { effectScope, ref } from 'vue'
import { parseRatio, ratioFor, useChartSplit, SPLIT_KEY } from './useChartSplit'

describe('chart split', () => {
  beforeEach(() => localStorage.clear())

  it.each([
    ['0', null],
    ['1', null],
    ['abc', null],
    ['', null],
    ['0.6667', 0.6667],
  ])('stored %j reads as %j', (text, r) => expect(parseRatio(text)).toBe(r))

  it.each([
    [580, 600, 450 / 600],
    [100, 600, 160 / 600],
    [300, 600, 0.5],
    [300, 200, 160 / 200],
    [300, 0, null],
  ])('chart %i px in a %i px column', (h, H, r) => {
    const got = ratioFor(h, H)
    if (r === null) expect(got).toBeNull()
    else expect(got).toBeCloseTo(r, 10)
  })

  function harness(phone = false) {
    const column = document.createElement('div')
    column.style.gridTemplateRows = '400px 200px'
    document.body.append(column)
    column.getBoundingClientRect = () => ({ height: 600 }) as DOMRect
    let now = 0
    const scope = effectScope()
    const split = scope.run(() => useChartSplit(ref(column), ref(phone), () => now))!
    const ev = (y: number, extra = {}) => ({ button: 0, pointerId: 1, clientY: y, preventDefault() {}, currentTarget: null, ...extra }) as unknown as PointerEvent
    return { split, ev, tick: (ms: number) => (now += ms) }
  }

  it('drags past 3 px, stores four decimals and restores the default on a double click', () => {
    const { split, ev, tick } = harness()
    split.handlers.onPointerDown(ev(100))
    split.handlers.onPointerMove(ev(102))
    expect(split.resizing.value).toBe(false)
    split.handlers.onPointerMove(ev(150))
    expect(split.resizing.value).toBe(true)
    split.handlers.onPointerUp(ev(150))
    expect(localStorage.getItem(`${SPLIT_KEY}.desktop`)).toBe('0.7500')
    expect(split.rows.value).toBe('minmax(0, 750fr) minmax(150px, 250fr)')
    expect(split.drags.value).toBe(1)
    // two clicks within 350 ms without moving
    split.handlers.onPointerDown(ev(150))
    split.handlers.onPointerUp(ev(151))
    tick(200)
    split.handlers.onPointerDown(ev(150))
    split.handlers.onPointerUp(ev(150))
    expect(split.ratio.value).toBeNull()
    expect(localStorage.getItem(`${SPLIT_KEY}.desktop`)).toBeNull()
  })

  it('treats slow clicks as single clicks and moves by 24 px on arrow keys', () => {
    const { split, ev, tick } = harness()
    split.handlers.onPointerDown(ev(100))
    split.handlers.onPointerUp(ev(100))
    tick(400)
    split.handlers.onPointerDown(ev(100))
    split.handlers.onPointerUp(ev(100))
    expect(split.ratio.value).toBeNull()
    split.onKeydown({ key: 'ArrowDown', preventDefault() {} } as KeyboardEvent)
    expect(localStorage.getItem(`${SPLIT_KEY}.desktop`)).toBe('0.7067')
    split.onKeydown({ key: 'Enter', preventDefault() {} } as KeyboardEvent)
    expect(split.ratio.value).toBeCloseTo(424 / 600, 10)
  })

  it('keeps phone and desktop ratios apart', () => {
    localStorage.setItem(`${SPLIT_KEY}.phone`, '0.4')
    expect(harness(true).split.ratio.value).toBe(0.4)
    expect(harness(false).split.ratio.value).toBeNull()
  })
})
