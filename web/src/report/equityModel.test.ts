import { describe, it, expect } from 'vitest'
import { chooseLocale } from '../i18n'
import { dateLabels, equityAt, equityLayout, equitySeries, niceTicks, pctTickText, stackTags, stepPath, type MonthBar } from './equityModel'
import { monthlyIncome } from './tradeModel'
import { mainPayload, metricsRow, trade } from './testing/payloads'

describe('monthly income', () => {
  it('splits a window from 20 March to 10 May into two partial months around a whole one', () => {
    const p = mainPayload({
      first_bar_ms: Date.UTC(2025, 2, 20),
      last_bar_ms: Date.UTC(2025, 4, 10, 12),
      trades: [trade(1, { exit_ts_ms: Date.UTC(2025, 2, 25), net_pnl: 50 }), trade(2, { exit_ts_ms: Date.UTC(2025, 4, 2), net_pnl: -20 })],
    })
    const months = monthlyIncome(p)
    expect(months.map((m) => [m.days, m.partial, m.closes, m.pnl])).toEqual([
      [12, true, 1, 50],
      [30, false, 0, 0],
      [10, true, 1, -20],
    ])
    expect(months[0].pct).toBeCloseTo(5, 9)
  })
  it('gives no months without a starting capital', () => {
    const p = mainPayload()
    p.summary.row = metricsRow({ final_equity: 100, net_profit: 100 })
    expect(monthlyIncome(p)).toEqual([])
  })
})

describe('equity curve', () => {
  it('starts at the starting capital and merges points of one time', () => {
    const p = mainPayload({ equity: [{ ts_ms: 5, equity: 1 }, { ts_ms: 5, equity: 2 }] })
    p.first_bar_ms = 0
    const s = equitySeries(p)
    expect([Array.from(s.t), Array.from(s.v)]).toEqual([[0, 5], [1000, 2]])
    const curve = { t: Float64Array.from([0, 10, 20]), v: Float64Array.from([1, 2, 3]) }
    expect(equityAt(curve, 15)).toBe(2)
    expect(equityAt(curve, -5)).toBe(1)
  })
  it('keeps the spikes of many points in one pixel column', () => {
    const pts = { t: Float64Array.from([0, 1, 2, 3]), v: Float64Array.from([10, 50, 5, 20]) }
    const path = stepPath(pts, 0, 0, (v) => v)
    expect(path).toMatch(/^M0\.0 10\.0H0(V50\.0V5\.0|V5\.0V50\.0)V20\.0$/)
  })
  it('leads a dashed tail to the open trade and still scales a flat curve', () => {
    const p = mainPayload()
    const l = equityLayout(p, null, 800)!
    expect(l.tail!.value).toBeCloseTo(p.equity.at(-1)!.equity + 0.75, 9)
    expect(l.line.endsWith(`H${l.x(p.equity.at(-1)!.ts_ms).toFixed(1)}`)).toBe(true)
    const flat = mainPayload({ equity: [], open_at_end: null })
    flat.summary.row = metricsRow({ net_profit: 0, final_equity: 1000 })
    const f = equityLayout(flat, null, 800)!
    expect(Number.isFinite(f.base)).toBe(true)
    expect(equityLayout(p, null, 150)).toBeNull()
  })
  it('chooses round tick steps, never a negative zero', () => {
    expect(niceTicks(0, 100, 2)).toEqual([0, 50, 100])
    expect(Object.is(niceTicks(-40, 900, 2)[0], -0)).toBe(false)
    expect(niceTicks(-40, 900, 2)).toEqual([0, 500])
    expect([pctTickText(-0.01), pctTickText(12), pctTickText(2.5), pctTickText(-5)]).toEqual(['0%', '12%', '2.5%', '\u22125%'])
    expect(niceTicks(993, 1131, 2)).toEqual([1000, 1100])
    expect(niceTicks(5, 5, 2)).toEqual([5])
  })
})


describe('equity tags and month labels', () => {
  it('stacks tags closer than 17 px downward in order of height', () => {
    const out = stackTags([
      { kind: 'last', value: 1, cy: 40 },
      { kind: 'start', value: 2, cy: 30 },
      { kind: 'tail', value: 3, cy: 45 },
    ])
    expect(out.map((x) => [x.kind, x.cy])).toEqual([['start', 30], ['last', 47], ['tail', 64]])
  })
  it('gives the start, last and open-trade tags and puts the start label under a curve that starts above', () => {
    const p = mainPayload()
    const l = equityLayout(p, null, 800)!
    expect(l.tags.map((x) => x.kind).sort()).toEqual(['last', 'start', 'tail'])
    for (let i = 1; i < l.tags.length; i++) expect(l.tags[i].cy - l.tags[i - 1].cy).toBeGreaterThanOrEqual(17)
    expect(l.startLabelY).toBe(l.base - 5)
    const up = mainPayload({ equity: [{ ts_ms: p.first_bar_ms + 1, equity: 1100 }] })
    expect(equityLayout(up, null, 800)!.startLabelY).toBe(equityLayout(up, null, 800)!.base + 13)
  })
  it('draws the average tag and percent ticks clear of the average line', () => {
    const l = equityLayout(mainPayload(), null, 800)!
    expect(l.avgText).toBe('+36.15%')
    expect(l.pctTicks.length).toBeGreaterThan(0)
    for (const tk of l.pctTicks) expect(Math.abs(tk.y - l.avgY!)).toBeGreaterThanOrEqual(13)
  })

  const bar = (i: number, x: number, w: number, over: Partial<MonthBar['m']> = {}): MonthBar => ({
    x, w, y: 0, h: 1, fill: 'weak', from: 0, to: 0, label: null,
    m: { start_ms: Date.UTC(2025, i, 1), pct: 1, pnl: 1, closes: 1, days: 30, partial: false, ...over },
  })
  it('labels twelve narrow months by January, April, July and October, none cut at the left edge', () => {
    chooseLocale('ru', false)
    const bars = Array.from({ length: 12 }, (_, i) => bar(i, 1 + i * 25, 23))
    const labels = dateLabels(bars, 300)
    expect(labels.map((d) => d.text)).toEqual(['2025', 'апр.', 'июль', 'окт.'])
    expect(labels[0]).toMatchObject({ anchor: 'start', x: 2, year: true })
  })
  it('writes wide months with their year and a partial month with its days', () => {
    chooseLocale('ru', false)
    const labels = dateLabels([bar(2, 1, 300, { partial: true, days: 12 }), bar(3, 303, 300)], 605)
    expect(labels.map((d) => [d.text, d.anchor])).toEqual([
      ['март 2025 г. · неполный, 12 дн.', 'start'],
      ['апр. 2025 г.', 'end'],
    ])
    chooseLocale('en', false)
    expect(dateLabels([bar(2, 1, 300, { partial: true, days: 12 })], 300)[0].text).toBe('Mar 2025 · partial, 12 d')
    chooseLocale('ru', false)
  })
  it('leaves out a label that would run into the one before it', () => {
    // 34 px a month: every month is labelled, but the first month's long label covers the next.
    const bars = [bar(1, 1, 80), bar(2, 83, 32), bar(3, 117, 32)]
    const labels = dateLabels(bars, 150, (s) => s.length * 8)
    const span = (d: (typeof labels)[number]) => {
      const w = d.text.length * 8
      const left = d.anchor === 'start' ? d.x : d.anchor === 'end' ? d.x - w : d.x - w / 2
      return [left, left + w]
    }
    for (let i = 1; i < labels.length; i++) expect(span(labels[i])[0]).toBeGreaterThanOrEqual(span(labels[i - 1])[1])
    expect(labels.length).toBe(2)
    expect(labels[0].text).toBe('февр. 2025 г.')
  })
})
