import { describe, expect, it } from 'vitest'
import type { TimeMark } from 'lightweight-charts'
import { keepLabelsWhole } from './timeAxis'
import { labelLeft } from './MarkerLayer'
import { labelEnd } from './CycleBoxes'
import { roomAboveButtons, type ScaleRoomInput } from './scaleRoom'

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

describe('room for the price labels above the scale buttons', () => {
  // a 400 px pane, prices 100 to 200 shown over 80..360 before any room is made; the buttons
  // begin at y 378
  const base: ScaleRoomInput = { min: 100, max: 200, height: 400, top: 80, bottom: 40, covered: 378, lines: [], last: null, labelHeight: 16, countdownOffset: 16, countdownHeight: 19, log: false }
  const y = (input: ScaleRoomInput, room: { min: number; bottom: number }, price: number) => input.top + ((input.max - price) / (input.max - room.min)) * (input.height - input.top - room.bottom)

  it('keeps the room when the labels already stand clear', () => {
    expect(roomAboveButtons({ ...base, last: 150, lines: [180] })).toEqual({ min: 100, bottom: 40 })
  })

  it('makes room under the lowest last price for its countdown', () => {
    const input = { ...base, last: 100 }
    const room = roomAboveButtons(input)
    expect(room.min).toBe(100)
    expect(y(input, room, 100) + 16 + 19 / 2).toBeLessThanOrEqual(378 - 2 + 0.5)
    expect(y(input, room, 100) + 16 + 19 / 2).toBeGreaterThan(378 - 2 - 1.5)
  })

  it('brings a level just below the candles into the range; one far below stays off the pane', () => {
    const input = { ...base, lines: [95, 20] }
    const room = roomAboveButtons(input)
    expect(room.min).toBe(95)
    expect(y(input, room, 95) + 8).toBeLessThanOrEqual(376.5)
    expect(y(input, room, 20) - 8).toBeGreaterThan(400)
  })

  it('keeps levels stacked by the axis clear of the buttons', () => {
    // three labels on one price: the axis lays them one under the other
    const input = { ...base, lines: [101, 101, 101] }
    const room = roomAboveButtons(input)
    expect(y(input, room, 101) + 2 * 16 + 8).toBeLessThanOrEqual(376.5)
  })

  it('reads a logarithmic scale in its own terms', () => {
    const input = { ...base, min: 10, max: 1000, lines: [8], log: true }
    const room = roomAboveButtons(input)
    expect(room.min).toBeCloseTo(8)
    // on a linear scale the same level stands clear below the candles
    expect(roomAboveButtons({ ...input, log: false }).min).toBe(10)
  })

  it('leaves a quarter of a short pane to the candles', () => {
    const room = roomAboveButtons({ ...base, height: 60, top: 12, bottom: 6, covered: 38, last: 100 })
    expect(room.bottom).toBe(60 - 12 - 16)
  })
})
