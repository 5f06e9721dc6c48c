import '../../../src/styles/palette.css'
import '../../../src/styles/global.css'
import { createApp, h } from 'vue'
import { createPinia } from 'pinia'
import { i18n } from '../../../src/i18n'
import { initTheme } from '../../../src/theme'
import { normalizeDecimalInput } from '../../../src/i18n/decimalInput'
import { FakeBridge } from '../../../src/testing/fakeBridge'
import { INTERVAL_MS } from '../../../src/report/windows'
import ReportView from '../../../src/report/ReportView.vue'
import { useReportStore } from '../../../src/report/reportStore'
import { candlePage, kestravelPayload, liquidatedPayload, longPayload, mainPayload, monthsPayload, spotPayload, truncatedPayload } from '../../../src/report/testing/payloads'

// The report screen on a page of its own, answered by a scripted native side: the query names
// the payload (`case`) and whether the run stays running (`hold`).
const params = new URLSearchParams(location.search)
const which = params.get('case') ?? 'main'
const payloads: Record<string, () => unknown> = {
  main: mainPayload,
  kestravel: kestravelPayload,
  spot: spotPayload,
  truncated: () => truncatedPayload(450, 450),
  liquidated: liquidatedPayload,
  months: monthsPayload,
  // A position opened three candles before the end, the price fallen since: its entry's label
  // and the open trade's meet at the right edge.
  openloss: () => {
    const p = mainPayload()
    const end = p.last_bar_ms
    p.open_at_end = { ...(p.open_at_end as NonNullable<typeof p.open_at_end>), entry_ts_ms: end - 3 * 3_600_000, end_ts_ms: end, floating_pnl: -13.09 }
    return p
  },
  // 60 days of 15-minute candles: loaded whole, 5,760 bars.
  long15: () => longPayload(60, '15', 900_000),
  // 600 days of 15-minute candles: far more than a whole window, loaded from its tail, so that
  // its first trade lies beyond what the tail and one extension hold.
  tail15: () => longPayload(600, '15', 900_000),
  bench: () => {
    // A long run: 50,000 trades and 500,000 equity points over two years of minutes.
    const p = truncatedPayload(50_000, 50_000)
    const first = p.trades[0].entry_ts_ms
    const step = 60_000
    p.first_bar_ms = first
    p.last_bar_ms = first + 500_000 * step
    p.to_ms = p.last_bar_ms
    p.equity = Array.from({ length: 500_000 }, (_, i) => ({ ts_ms: first + i * step, equity: 1000 + Math.sin(i / 5000) * 80 + i / 5000 }))
    return p
  },
}
const FALL = Number(params.get('fall') ?? 5)
const fake = new FakeBridge().install()
const payload = (payloads[which] ?? mainPayload)() as { symbol: string }
const running = [
  { state: 'running', stage: 'Загрузка истории', pct: 0 },
  { state: 'running', stage: 'Загрузка истории', pct: 42 },
]
fake.reply('daemon_report_start', { report_id: 1 })
// A held run waits for the test to let its ticket through, so the queueing stage can be seen.
if (params.has('hold')) fake.hold('daemon_report_start')
// The benchmark's long run keeps running until the benchmark sets `__finish`, once the page has
// settled, as a real run does.
fake.answer('daemon_report_get', () => {
  if (params.has('hold')) return running.length > 1 ? running.shift() : running[0]
  if (which === 'bench' && !(window as unknown as { __finish?: boolean }).__finish) return running[1]
  ;(window as unknown as { __payloadAt: number }).__payloadAt = performance.now()
  return { state: 'done', report: payload }
})
fake.reply('lab_lookup', params.has('saved') ? { favorite_id: 9 } : {})
fake.reply('lab_save', { favorite_id: 9 })
fake.reply('grid_preview', { levels: [{ drawdown_pct: 2 }, { drawdown_pct: 4 }, { drawdown_pct: 7 }, { drawdown_pct: 10 }] })
fake.answer('daemon_instrument_for_config', (a) => ({ symbol: a.symbol }))
fake.answer('daemon_backtest_candles', (a) => {
  const page = candlePage(a.fromMs as number, a.toMs as number, INTERVAL_MS[a.display as string] ?? 3_600_000, a.symbol as string, a.interval as string, a.display as string)
  if (which === 'openloss') {
    // the last three candles fall
    const n = page.t.length
    for (let k = 1; k <= 3; k++) {
      const i = n - 4 + k
      const drop = (FALL * k) / 3
      page.o[i] -= drop
      page.c[i] -= drop + FALL / 3
      page.h[i] -= drop
      page.l[i] -= drop + FALL / 3
    }
  }
  return page
})
;(window as unknown as { __fake: FakeBridge }).__fake = fake

initTheme()
normalizeDecimalInput(window)
const pinia = createPinia()
const app = createApp({ render: () => h(ReportView, { onTrade: (p: unknown) => ((window as unknown as { __trade: unknown }).__trade = p), onSweep: (s: unknown) => ((window as unknown as { __sweep: unknown }).__sweep = s) }) })
app.use(pinia).use(i18n)
const store = useReportStore(pinia)
const ks = which === 'kestravel'
void store.openFromLab({
  strategy: ks ? 'kestravel' : 'zorvan',
  symbol: payload.symbol,
  interval: (payload as { interval?: string }).interval ?? '60',
  days: 30,
  params: ks ? { sma_period: 50, band_pct: 0.7, stop_pct: 5, ks_targets: [{ price_pct: 2, size_pct: 50 }, { price_pct: 4, size_pct: 30 }] } : {},
})
app.mount('#app')
;(window as unknown as { __store: unknown }).__store = store
