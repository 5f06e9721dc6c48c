import { describe, expect, it } from 'vitest'
import type { TimeMark } from 'lightweight-charts'
import { keepLabelsWhole } from './timeAxis'
import { labelLeft } from './MarkerLayer'
import { labelEnd } from './CycleBoxes'
import { labelCovered, lastPriceBlock, placeAxisLabels, roomAboveButtons, type ScaleRoomInput } from './scaleRoom'

// every character 6 px wide, bold ones 7
const measure = (text: string, bold: boolean) => text.length * (bold ? 7 : 6)
const marks = (...list: Array<[number, string, number?]>): TimeMark[] =>
  list.map(([coord, label, weight = 30]) => ({ coord, label, weight: weight as TimeMark['weight'], needAlignCoordinate: false }))

describe('time labels at the ends of the axis', () => {
  it('lets the library move every label that crosses an end inward and keeps those that then stand whole', () => {
    const m = marks([4, 'дек.', 60], [90, '12:00'], [180, '18:00'], [296, '06:00'])
    keepLabelsWhole(m, 300, 60, measure, 5)
    expect(m.every((x) => x.needAlignCoordinate)).toBe(true)
    expect(m.map((x) => x.label)).toEqual(['дек.', '12:00', '18:00', '06:00'])
  })

  it.each([
    // the first label moved inward would meet the next one
    [[[2, '15 дек.', 50], [40, '12:00']], 300, ['', '12:00']],
    // the last one likewise, on the right
    [[[100, '12:00'], [262, '18:00'], [298, '2026', 70]], 300, ['12:00', '18:00', '']],
    // a label wider than the whole axis
    [[[10, 'a very long label']], 60, ['']],
    // labels that cross no end stay, however close
    [[[40, '12:00'], [72, '18:00']], 300, ['12:00', '18:00']],
  ] as const)('leaves out a label that cannot stand whole: %j in %i px', (list, width, labels) => {
    const m = marks(...(list as unknown as Array<[number, string, number?]>))
    keepLabelsWhole(m, width, 50, measure, 5)
    expect(m.map((x) => x.label)).toEqual(labels)
    // asked again for the same marks (the library keeps them from frame to frame), it agrees
    keepLabelsWhole(m, width, 50, measure, 5)
    expect(m.map((x) => x.label)).toEqual(labels)
  })
})

describe('marker and box labels at the pane edges', () => {
  it.each([
    // x, width of the label: centred, moved in at either edge, or left out
    [150, 30, 135],
    [5, 30, 0],
    [295, 30, 270],
    [-1, 30, null],
    [301, 30, null],
    [150, 320, null],
  ])('a marker at %d with a %d px label starts at %s in a 300 px pane', (x, w, left) => expect(labelLeft(x, w, 300)).toBe(left))

  it.each([
    // box, label width: the label ends 4 px inside the box, or the pane, while it stands over the box
    [{ left: 100, right: 200 }, 30, 196],
    [{ left: -80, right: 20 }, 30, null],
    [{ left: -80, right: 40 }, 30, 36],
    [{ left: 200, right: 400 }, 30, 296],
    [{ left: 280, right: 400 }, 30, null],
  ])('a box %j with a %d px label', (box, w, end) => expect(labelEnd(box, w, 300)).toBe(end))
})

describe('price labels and the scale buttons', () => {
  // a 400 px pane, prices 100 to 200 shown over 80..360 before any room is made; the buttons
  // begin at y 378; the last price's label with its countdown reaches 25 px under the price
  const base: ScaleRoomInput = { min: 100, max: 200, height: 400, top: 80, bottom: 40, covered: 378, last: null, reach: 25, log: false }
  const y = (input: ScaleRoomInput, bottom: number, price: number) => {
    const f = input.log ? Math.log10 : (p: number) => p
    return input.top + ((f(input.max) - f(price)) / (f(input.max) - f(input.min))) * (input.height - input.top - bottom)
  }

  it.each([
    // last price: the room that brings its countdown to 2 px above the buttons, or the room as it is
    [100, false],
    [104, false],
    [120, false],
    [101, true],
  ])('makes room under a last price of %d for its countdown (logarithmic: %s)', (last, log) => {
    const input = { ...base, last, log }
    const bottom = roomAboveButtons(input)
    expect(bottom).toBeGreaterThanOrEqual(40)
    const lowest = y(input, bottom, last) + 25
    if (bottom > 40) expect(lowest).toBeCloseTo(376, 6)
    else expect(lowest).toBeLessThanOrEqual(376)
  })

  it('keeps the room when there is no last price, and leaves the candles a quarter of a short pane', () => {
    expect(roomAboveButtons(base)).toBe(40)
    expect(roomAboveButtons({ ...base, height: 60, top: 12, bottom: 6, covered: 38, last: 100 })).toBe(60 - 12 - 25)
  })

  it('tells a label that would reach under the buttons', () => {
    expect(labelCovered(368, 16, 378)).toBe(false)
    expect(labelCovered(368.5, 16, 378)).toBe(true)
  })
})

describe('the layout of the price axis labels', () => {
  // a 400 px pane whose buttons leave labels room down to y 380; labels 16 px high; the last
  // price's label reaches 10 px above its price and its countdown 26 px below
  const H = 400
  const FLOOR = 380
  const block = (y: number | null) => lastPriceBlock(y, 10, 26, H, FLOOR)
  const apart = (ys: Array<number | null>) => {
    const shown = ys.filter((y): y is number => y !== null).sort((a, b) => a - b)
    return shown.every((y, i) => i === 0 || y - shown[i - 1] >= 16 - 1e-9)
  }

  it('lifts the last price whole above the buttons and leaves a price outside the pane alone', () => {
    expect(block(200)).toEqual({ top: 190, bottom: 226, y: 200 })
    expect(block(370)).toEqual({ top: 344, bottom: 380, y: 370 })
    expect(block(-5)).toBeNull()
    expect(block(null)).toBeNull()
  })

  it.each([
    // lines, last price: where their labels stand
    // apart and clear of the block: each at its line
    [[100, 150, 300], 200, [100, 150, 300], null],
    // a stop 10 px above the buttons' reach, the last price just above it: the block rises
    [[370], 340, [372], { top: 328, bottom: 364 }],
    // a line under the buttons, still in the pane: its label just above them
    [[395], null, [372], null],
    // a take half under the last price's label goes above it, one just under it below the countdown
    [[196, 206], 200, [182, 234], { top: 190, bottom: 226 }],
    // three at one place: one under the other, from there
    [[100, 100, 100], null, [100, 116, 132], null],
    // a line outside the pane has no label
    [[-3, 410, 50], null, [null, null, 50], null],
  ] as const)('lines %j, last price %s', (ys, last, places, moved) => {
    const out = placeAxisLabels(ys as unknown as number[], H, 16, FLOOR, block(last))
    expect(out.places).toEqual(places)
    if (moved) expect(out.block).toMatchObject(moved)
    expect(apart(out.places)).toBe(true)
  })

  it('keeps the most important labels when the axis has no room for all, none over the block or the buttons', () => {
    // a short pane: room for the block and five labels; the first given are kept
    const ys = [10, 12, 14, 16, 18, 20, 22, 24]
    const { places, block: b } = placeAxisLabels(ys, 120, 16, 116, block(60))
    expect(places.filter((p) => p !== null)).toHaveLength(5)
    expect(places.slice(0, 5).every((p) => p !== null)).toBe(true)
    expect(apart(places)).toBe(true)
    for (const p of places) if (p !== null) expect(p + 8 <= (b as { top: number }).top || p - 8 >= (b as { bottom: number }).bottom).toBe(true)
    expect(places.every((p) => p === null || (p - 8 >= 0 && p + 8 <= 116))).toBe(true)
  })
})
