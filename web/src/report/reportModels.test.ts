import { describe, it, expect, beforeAll } from 'vitest'
import { chooseLocale, t, tPlural } from '../i18n'
import { DAY_MS, dayWindow, displayIntervals, kestravelFormProblem, mergeCandles, restoreWindow, spanDays, windowProblem } from './windows'
import { feeReserveShare, lotRulesText, withFeeReserve } from './money'
import { durationText, fixedOrDash, journalRows, openTradeNo, ratioText, signedFixed } from './tradeModel'
import { buildJournal, journalPage, moreText, priceDecimals, qtyText } from './journalModel'
import { scaleSides, summaryModel, type SummaryModel } from './summaryModel'
import { candlePage, kestravelPayload, liquidatedPayload, mainPayload, metricsRow, spotPayload, trade, truncatedPayload } from './testing/payloads'
import { KESTRAVEL_FORM_DEFAULTS, type KestravelForm } from '../coins/coinForm'

beforeAll(() => chooseLocale('en', false))

const row = (m: SummaryModel, key: string) => m.groups.flatMap((g) => g.rows).find((r) => r.key === key)
const cell = (m: SummaryModel, key: string) => m.cells.find((c) => c.key === key)!

describe('day windows', () => {
  const noon = Date.UTC(2025, 2, 1, 12)
  it('a window of today ends now and is too short for two days', () => {
    expect(dayWindow('2025-03-01', '2025-03-01', noon)).toEqual({ from_ms: Date.UTC(2025, 2, 1), to_ms: noon })
    expect(windowProblem('2025-03-01', '2025-03-01', 2, noon)).toBe(tPlural('window.too_short', 2, { days: 2 }))
    expect(dayWindow('2025-01-01', '2025-02-01', noon)!.to_ms).toBe(Date.UTC(2025, 1, 2) - 1)
  })
  it.each([
    ['', '2025-03-01', 'window.both_dates'],
    ['2025-03-05', '2025-03-02', 'window.to_future'],
    ['2025-02-20', '2025-02-10', 'window.from_after_to'],
    ['2025-01-01', '2025-02-28', ''],
  ])('problem of %s..%s', (from, to, key) => {
    expect(windowProblem(from, to, 2, noon)).toBe(key ? t(key) : '')
  })
  it('a window saved ending on its save day slides to today', () => {
    const now = Date.UTC(2025, 2, 4, 9)
    expect(restoreWindow({ from_day: '2025-01-01', to_day: '2025-03-01', saved_day: '2025-03-01' }, now)).toEqual({ fromDay: '2025-01-04', toDay: '2025-03-04' })
    expect(restoreWindow({ from_day: '2025-01-01', to_day: '2025-03-01', saved_day: '2025-02-28' }, now)).toEqual({ fromDay: '2025-01-01', toDay: '2025-03-01' })
    expect(restoreWindow({ to_day: '2025-03-01' }, now)).toBeNull()
    expect(restoreWindow(5, now)).toBeNull()
  })
  it('span days round and never drop below one', () => {
    expect(spanDays(0, 3 * 3_600_000)).toBe(1)
    expect(spanDays(0, 36 * 3_600_000)).toBe(2)
  })
  it('merging pages keeps the newer bar at the seam', () => {
    const older = { ...candlePage(0, 3000, 1000), symbol: 'A' }
    const newer = candlePage(3000, 5000, 1000)
    newer.c[0] = 42
    const m = mergeCandles(older, newer)
    expect(m.t).toEqual([0, 1000, 2000, 3000, 4000, 5000])
    expect(m.c[3]).toBe(42)
    expect(mergeCandles(older, { ...newer, t: [], o: [], h: [], l: [], c: [] }).t).toEqual(older.t)
  })
  it.each([
    ['3', '0.60.0', ['1', '3', '15', '30', '60', '120', '240', 'D']],
    ['15', '0.59.0', ['5', '15', '30', '60', '120', '240', 'D']],
    ['15', '0.59.1', ['1', '3', '5', '15', '30', '60', '120', '240', 'D']],
    ['7', '1.0.0', []],
  ])('display intervals of %s on %s', (tf, version, list) => {
    expect(displayIntervals(tf, version)).toEqual(list)
  })
})

describe('second-strategy form checks', () => {
  const form = (targets: Array<[number, number]>, over: Partial<KestravelForm> = {}): KestravelForm => ({
    ...(KESTRAVEL_FORM_DEFAULTS as KestravelForm),
    margin: 100,
    ks_targets: targets.map(([price_pct, size_pct]) => ({ price_pct, size_pct })),
    ...over,
  })
  it.each([
    [form([], { leverage: 0 }), t('ks.bad.leverage', { max: 10 })],
    [form([], { leverage: 11 }), t('ks.bad.leverage', { max: 10 })],
    [form([[1, 50], [1, 50]]), t('ks.bad.target_order', { no: 2 })],
    [form([[1, 50], [0.5, 10], [2, 0]]), t('ks.bad.target_order', { no: 2 })],
    [form([[1, 60], [2, 50]]), t('ks.bad.targets_over', { total: '110' })],
    [form([[1, 60], [2, 40.00005]]), ''],
  ])('case %#', (f, text) => {
    expect(kestravelFormProblem(f)).toBe(text)
  })
})

describe('money', () => {
  it('reserves fees for both sides of every order', () => {
    expect(withFeeReserve(100, 10, true)).toBeCloseTo(101.155, 9)
    expect(withFeeReserve(100, 10)).toBeCloseTo(101.045, 9)
    expect(feeReserveShare(0.5)).toBe(feeReserveShare(1))
  })
  it('writes lot rules with the notional only when there is one', () => {
    expect(lotRulesText(t, { qty_step: 0.001, min_qty: 0.001, min_notional: 5 }, 'USDT')).toBe('step 0.001, at least 0.001, order from 5 USDT')
    expect(lotRulesText(t, { qty_step: 0.001, min_qty: 0.001, min_notional: 0 }, 'USDT')).toBe('step 0.001, at least 0.001')
  })
})

describe('report formats', () => {
  it.each([
    [signedFixed(0), '0.00'],
    [signedFixed(-1.5), '\u22121.50'],
    [signedFixed(2), '+2.00'],
    [signedFixed(-0.001), '\u22120.00'],
    [fixedOrDash(null), '\u2014'],
    [fixedOrDash(-3.14159, 1), '\u22123.1'],
    [ratioText(9999), 'no losses'],
    [durationText(59 * 60_000), '59 min'],
    [durationText(90 * 60_000), '1.5 h'],
    [durationText(36 * 3_600_000), '1.5 d'],
    [durationText(null), '\u2014'],
  ])('%s', (got, want) => expect(got).toBe(want))
})

describe('second-strategy journal', () => {
  it('numbers positions, counts targets within each and finds the open one', () => {
    const ks = kestravelPayload().kestravel!
    const rows = journalRows(ks)
    expect(rows.map((r) => [r.no, r.label])).toEqual([
      [1, 'target 1'],
      [1, 'target 2'],
      [1, 'reversal'],
      [2, 'stop'],
      [3, 'target 1'],
    ])
    // The open long already took a target: it keeps that number.
    expect(openTradeNo(ks, rows)).toBe(3)
    expect(openTradeNo({ ...ks, open_at_end: { ...ks.open_at_end!, entry_ts_ms: 1 } }, rows)).toBe(4)
    expect(openTradeNo({ ...ks, trades: [], open_at_end: ks.open_at_end }, [])).toBe(1)
  })
})

describe('trade journal', () => {
  it.each([
    [0.0123, 5],
    [0.005, 7],
    [42, 4],
    [65_000, 2],
  ])('a first price of %s writes %s decimals', (price, d) => {
    expect(priceDecimals(mainPayload({ trades: [trade(1, { first_price: price })] }))).toBe(d)
  })
  it.each([
    [1234.56, '1234.6'],
    [12.3456, '12.346'],
    [0.0012345, '0.00123'],
  ])('quantity %s', (q, text) => expect(qtyText(q)).toBe(text))

  it('lists newest first, marks a grid the margin cut, and shows the open position on top', () => {
    const j = buildJournal(mainPayload())
    const rows = journalPage(j, 200)
    expect(rows.map((r) => r.cells[0])).toEqual(['3', '2', '1'])
    expect(rows[1].cells[4]).toBe('2/5')
    expect(rows[1].cut).toEqual({ placed: 3, tip: t('report.trades.cut', { placed: 3, orders: 5 }) })
    expect(rows[0].cut).toBeUndefined()
    expect(rows[0].cells[7]).toBe('liquidation')
    expect(j.open!.cells[5]).toBe('\u2014')
    expect(j.open!.cells[6]).toBe('99.50')
    expect(j.open!.cells[9]).toBe('+0.75')
    expect([j.open!.from, j.open!.to]).toEqual([mainPayload().open_at_end!.entry_ts_ms, mainPayload().open_at_end!.end_ts_ms])
  })
  it('pages 450 trades 200 at a time', () => {
    const j = buildJournal(truncatedPayload(450, 450))
    expect(journalPage(j, 200)).toHaveLength(200)
    expect(moreText(j.total, 200)).toBe('Show 200 more of 250')
    expect(moreText(j.total, 400)).toBe('Show 50 more of 50')
    expect(moreText(j.total, 600)).toBe('')
    // counts in the language's digit grouping
    expect(moreText(50_000, 200)).toBe('Show 200 more of 49,800')
    chooseLocale('ru', false)
    expect(moreText(50_000, 200)).toBe('Показать ещё 200 из 49\u00a0800')
    const many = truncatedPayload(12_500, 10)
    expect(row(summaryModel(many, 'USDT'), 'trades')!.parts[0].text).toBe('12\u00a0500')
    expect(summaryModel(many, 'USDT').truncated).toContain('12\u00a0500')
    chooseLocale('en', false)
  })
  it('a second-strategy report with only an open position has one row', () => {
    const p = kestravelPayload()
    p.kestravel!.trades = []
    const j = buildJournal(p)
    expect(j.total).toBe(0)
    expect(j.open!.cells[0]).toBe('1')
  })
})

describe('summary', () => {
  it('a liquidated perpetual run dims the month and shows the liquidation', () => {
    const m = summaryModel(liquidatedPayload(), 'USDT')
    expect(cell(m, 'month')).toMatchObject({ value: '\u2014', tone: 'dim' })
    expect(cell(m, 'month').info).toContain('\n')
    expect(row(m, 'liq')).toMatchObject({ label: 'Liquidation', tone: 'bad', sub: 'at 70.1235', viz: { kind: 'bar', pct: 100, fill: 'danger' } })
  })
  it.each([
    [9.9, 'bad'],
    [10, 'warn'],
    [24.9, 'warn'],
    [25, 'good'],
  ])('a liquidation distance of %s is %s', (d, tone) => {
    const p = mainPayload()
    p.summary.row = metricsRow({ min_liq_dist_pct: d })
    expect(row(summaryModel(p, 'USDT'), 'liq')!.tone).toBe(tone)
  })
  it('names the maintenance rate with the close fee, or the fallback', () => {
    const p = mainPayload()
    expect(row(summaryModel(p, 'USDT'), 'liq')!.sub).toBe('maintenance margin 0.60%')
    p.summary.mmr_fallback = true
    expect(row(summaryModel(p, 'USDT'), 'liq')!.sub).toBe(t('report.sum.mmr_fallback'))
  })
  it('draws grid cells up to twelve orders and a bar beyond', () => {
    const p = mainPayload()
    p.summary.orders = 10
    p.summary.peak_orders_filled = 4
    expect(row(summaryModel(p, 'USDT'), 'peak')!.viz).toEqual({ kind: 'segs', filled: 4, total: 10 })
    p.summary.orders = 13
    expect(row(summaryModel(p, 'USDT'), 'peak')!.viz).toEqual({ kind: 'bar', pct: 42.5 })
  })
  it('turns the liquidation and margin rows off on spot', () => {
    const m = summaryModel(spotPayload(), 'USDT')
    for (const key of ['liq', 'margin']) expect(row(m, key)).toMatchObject({ off: true, parts: [{ text: '\u2014' }], info: t('report.sum.spot_na') })
  })
  it('a second-strategy report counts sides, stops and missing targets', () => {
    const p = kestravelPayload()
    p.kestravel!.metrics = metricsRow({ gross_loss: 0, gross_profit: 5, targets_cut: 2, lot_skips: 1 })
    const m = summaryModel(p, 'USDT')
    expect(row(m, 'peak')).toBeUndefined()
    expect(row(m, 'sides')).toMatchObject({ parts: [{ text: '2' }, { text: '1' }], sub: '1 closed by the stop' })
    expect(row(m, 'lot')!.parts.map((x) => [x.text, x.word])).toEqual([['1', 'skipped'], ['2', 'missing targets']])
    expect(row(m, 'margin')!.parts).toHaveLength(1)
    expect(row(m, 'pf')!.parts[0].text).toBe('no losses')
  })
  it('a run without closed trades draws no trade pictures', () => {
    const p = mainPayload({ trades: [], open_at_end: null })
    p.summary.row = metricsRow({ closed_trades: 0 })
    const m = summaryModel(p, 'USDT')
    for (const key of ['win', 'pf', 'avg', 'best', 'time']) expect(row(m, key)!.viz).toEqual({ kind: 'none' })
    expect(row(m, 'pf')!.tone).toBe('neutral')
  })
  it('scales side bars to the largest with a 3 % floor', () => {
    expect(scaleSides([-50, 200])).toEqual([-25, 100])
    expect(scaleSides([-1, 1000])).toEqual([-3, 100])
    expect(scaleSides([0, 0])).toEqual([0, 0])
  })
  it('places the recovery marker so that 1.5 is the middle line', () => {
    const p = mainPayload()
    p.summary.row = metricsRow({ recovery_factor: 1.5 })
    expect(row(summaryModel(p, 'USDT'), 'recovery')).toMatchObject({ tone: 'good', viz: { kind: 'mark', pct: 50 } })
  })
  it('notes a truncated journal and the floating result of the open position', () => {
    const m = summaryModel(truncatedPayload(450, 200), 'USDT')
    expect(m.truncated).toBe(t('report.sum.truncated', { total: 450, shown: 200 }))
    expect(cell(summaryModel(mainPayload(), 'USDT'), 'equity').sub).toBe('start 1000.00 · the floating +0.75 USDT is not counted')
  })
  it('the longest trade is written in days', () => {
    expect(row(summaryModel(mainPayload(), 'USDT'), 'time')).toMatchObject({ sub: 'the longest 2.5 d', viz: { kind: 'bar', fill: 'accent' } })
    expect(DAY_MS).toBe(86_400_000)
  })
})
