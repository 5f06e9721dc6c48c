import { describe, it, expect } from 'vitest'
import { edgeShift, placeTip } from './tooltipPlacement'

describe('tooltip placement', () => {
  const anchor = (top: number, left = 100, width = 40, height = 20) => ({ left, top, width, height })
  it.each([
    ['room below', anchor(100), undefined, { above: false, left: 120, top: 128, bottom: null }],
    ['"top" asked', anchor(100), 'top', { above: true, left: 120, top: null, bottom: 708 }],
    ['other value means below', anchor(100), 'left', { above: false, left: 120, top: 128, bottom: null }],
    ['ends 72 px above the bottom: still below', anchor(708), undefined, { above: false, left: 120, top: 736, bottom: null }],
    ['ends 71 px above the bottom: above', anchor(709), undefined, { above: true, left: 120, top: null, bottom: 99 }],
    ['rounds the centre', anchor(100, 10.3, 5), undefined, { above: false, left: 13, top: 128, bottom: null }],
  ])('%s', (_name, box, placement, out) => {
    expect(placeTip(box, placement, 800)).toEqual(out)
  })
  it.each([
    [{ left: -30, right: 90 }, 38],
    [{ left: 1200, right: 1290 }, -18],
    [{ left: 8, right: 1272 }, 0],
    [{ left: 100, right: 200 }, 0],
  ])('shifts %j by %i in a 1280 px window', (bubble, shift) => {
    expect(edgeShift(bubble, 1280)).toBe(shift)
  })
})
