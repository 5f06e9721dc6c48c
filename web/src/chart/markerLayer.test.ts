import { describe, expect, it } from 'vitest'
import { placeMarkers, shapeHeight, shapeMargin, visibleSlice } from './MarkerLayer'

describe('marker layer geometry', () => {
  it.each([
    // spacing, height, margin: sizes hold at 12 px below and 30 px above
    [0.14, 10, 3],
    [12, 10, 3],
    [20.5, 20, 3],
    [100, 28, 3],
  ])('spacing %s gives height %s and margin %s', (spacing, height, margin) => {
    expect(shapeHeight(spacing)).toBe(height)
    expect(shapeMargin(spacing)).toBe(margin)
  })

  const bars = [10, 20, 30, 40].map((time) => ({ time, high: time + 1, low: time - 1 }))
  const marker = (time: number, text = '') => ({ time, position: 'aboveBar' as const, color: 'red', shape: 'circle' as const, text })

  it('places markers on their candles in order and drops those on no candle', () => {
    const placed = placeMarkers([marker(10, 'a'), marker(30, 'b'), marker(30, 'c'), marker(35), marker(40, 'd')], bars)
    expect(placed.map((m) => [m.index, m.text, m.high])).toEqual([
      [0, 'a', 11],
      [2, 'b', 31],
      [2, 'c', 31],
      [3, 'd', 41],
    ])
  })

  it('draws the markers in view plus one on each side', () => {
    const placed = placeMarkers([10, 20, 30, 40].map((t) => marker(t)), bars)
    expect(visibleSlice(placed, 1.4, 2.2)).toEqual({ from: 0, to: 4 })
    expect(visibleSlice(placed, 2, 2)).toEqual({ from: 1, to: 4 })
    expect(visibleSlice(placed, -5, 0.5)).toEqual({ from: 0, to: 3 })
    expect(visibleSlice(placed, 10, 20)).toEqual({ from: 4, to: 4 })
  })
})
