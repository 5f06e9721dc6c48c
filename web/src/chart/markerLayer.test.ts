import { describe, expect, it, vi } from 'vitest'
import { MarkerLayer, placeMarkers, shapeHeight, shapeMargin, visibleSlice } from './MarkerLayer'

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

describe('marker labels', () => {
  vi.stubGlobal(
    'Path2D',
    class {
      moveTo() {}
      lineTo() {}
      arc() {}
    },
  )
  // A fitted view of 100 candles 6 px apart in a 600 px pane; prices map to y = 1000 − price.
  function layerOver(bars: Array<{ time: number; high: number; low: number }>) {
    const chart = {
      options: () => ({ layout: { fontSize: 11, fontFamily: 'sans-serif' } }),
      timeScale: () => ({ getVisibleLogicalRange: () => ({ from: 0, to: bars.length - 1 }), logicalToCoordinate: (i: number) => i * 6, width: () => 600 }),
    }
    const series = { priceToCoordinate: (p: number) => 1000 - p, priceScale: () => ({ options: () => ({ mode: 0 }) }) }
    const layer = new MarkerLayer()
    layer.attached({ chart, series, requestUpdate: () => {} } as never)
    // every character 6 px wide
    ;(layer as unknown as { measurer: unknown }).measurer = { font: '', measureText: (t: string) => ({ width: t.length * 6 }) }
    return layer
  }
  const meet = (a: { left: number; y: number; width: number }, b: { left: number; y: number; width: number }) =>
    a.left < b.left + b.width && b.left < a.left + a.width && Math.abs(a.y - b.y) < 11

  it('a label moved in at the pane edge stands off the one it would be drawn over', () => {
    // The last entry two bars before the end, the price fallen since: the open trade's label above
    // the last bar and the entry's below its own bar both stand at the right edge, at one height.
    const bars = Array.from({ length: 100 }, (_, i) => ({ time: i, high: i === 99 ? 860 : 905, low: i === 97 ? 900 : 895 }))
    const layer = layerOver(bars)
    layer.set(
      [
        { time: 97, position: 'belowBar', color: 'green', shape: 'arrowUp', text: 'вход' },
        { time: 99, position: 'aboveBar', color: 'red', shape: 'circle', text: '−13.34 откр.' },
      ],
      bars,
    )
    layer.prepare()
    const labels = layer.labels()
    expect(labels.map((l) => l.text)).toEqual(['вход', '−13.34 откр.'])
    expect(labels[1].left + labels[1].width).toBe(600)
    expect(meet(labels[0], labels[1])).toBe(false)
    // the open trade's label went up, away from its bar, and stays above its marker
    expect(labels[1].y).toBeLessThan(labels[0].y)
  })

  it('labels that meet nothing keep their places', () => {
    const bars = Array.from({ length: 100 }, (_, i) => ({ time: i, high: 905, low: 895 }))
    const layer = layerOver(bars)
    const markers = [10, 50].map((time) => ({ time, position: 'aboveBar' as const, color: 'green', shape: 'arrowDown' as const, text: 'тейк' }))
    layer.set(markers, bars)
    layer.prepare()
    const [a, b] = layer.labels()
    expect(a.y).toBe(b.y)
  })
})
