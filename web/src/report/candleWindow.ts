// The candles behind a report's price chart, loaded a window at a time: a long window at a
// fine display interval holds far more bars than a chart needs, so only the tail (or the
// neighbourhood of a focused trade) is fetched and the rest arrives as the user scrolls.
import { computed, ref, shallowRef, type Ref } from 'vue'
import { invoke, errorText } from '../bridge'
import { toNumber } from '../coins/filterCatalogue'
import {
  CANDLE_CHUNK_BARS,
  FOCUS_MAX_BARS,
  HEIKIN_ASHI_WARMUP_BARS,
  INTERVAL_MS,
  WHOLE_WINDOW_MAX_BARS,
  floorToStep,
  mergeCandles,
  reportRange,
  type CandlePage,
  type CandleSpan,
} from './windows'
import type { ReportPayload } from './payload'
import { maWarmup } from '../chart/overlays'

export interface CandleRun {
  strategy: 'zorvan' | 'kestravel'
  form: Record<string, unknown>
}

const barOf = (tf: string) => INTERVAL_MS[tf] ?? 60_000

export function useCandleWindow(report: Ref<ReportPayload | null>, ranWith: Ref<CandleRun | null>) {
  // Pages hold tens of thousands of bars and are replaced whole, never edited: no deep proxies.
  const candles = shallowRef<CandlePage | null>(null)
  const displayTf = ref('')
  const candlesError = ref('')
  const candlesLoading = ref(false)
  const candlesExtending = ref(false)
  const candlesEpoch = ref(0)
  const span = ref<CandleSpan | null>(null)
  let generation = 0
  let chain: Promise<void> = Promise.resolve()
  let extensionFailed = false

  function warmAt(tf: string): number {
    const p = report.value
    const run = ranWith.value
    if (!p || !run || run.strategy !== 'kestravel' || tf !== p.interval) return 0
    const period = toNumber(run.form.ks_sma_period) ?? 0
    if (period < 2) return 0
    return maWarmup(typeof run.form.ks_line_type === 'string' ? run.form.ks_line_type : null, period) + (run.form.ks_candles === 'heikin_ashi' ? HEIKIN_ASHI_WARMUP_BARS : 0)
  }
  const warmBars = computed(() => warmAt(displayTf.value))
  const hasOlder = computed(() => !!report.value && !!span.value && span.value.from > reportRange(report.value).from)
  const hasNewer = computed(() => !!report.value && !!span.value && span.value.to < reportRange(report.value).to)

  function fetchSpan(p: ReportPayload, from: number, to: number, tf: string): Promise<CandlePage> {
    return invoke<CandlePage>('daemon_backtest_candles', { symbol: p.symbol, interval: p.interval, fromMs: from, toMs: to - 1, display: tf })
  }

  async function replace(p: ReportPayload, tf: string, from: number, to: number): Promise<void> {
    const g = ++generation
    displayTf.value = tf
    candlesError.value = ''
    candlesLoading.value = true
    candlesExtending.value = false
    extensionFailed = false
    try {
      const page = await fetchSpan(p, from, to, tf)
      if (g !== generation) return
      candles.value = page
      span.value = { from, to }
      candlesEpoch.value++
    } catch (e) {
      if (g === generation) candlesError.value = errorText(e)
    } finally {
      if (g === generation) candlesLoading.value = false
    }
  }

  async function loadCandles(tf: string): Promise<void> {
    const p = report.value
    if (!p) return
    const range = reportRange(p)
    const bar = barOf(tf)
    const from =
      (range.to - range.from) / bar <= WHOLE_WINDOW_MAX_BARS
        ? range.from
        : Math.max(range.from, floorToStep(range.to - (CANDLE_CHUNK_BARS + warmAt(tf)) * bar, bar))
    await replace(p, tf, from, range.to)
  }

  function extendTo(a: number, b: number): Promise<void> {
    const g = generation
    const step = chain.then(async () => {
      const p = report.value
      if (g !== generation || !p || !span.value || !candles.value) return
      const tf = displayTf.value
      try {
        let page = candles.value
        const cur = span.value
        if (a < cur.from) {
          const older = await fetchSpan(p, a, cur.from, tf)
          if (g !== generation) return
          page = mergeCandles(older, page)
        }
        if (b > cur.to) {
          const newer = await fetchSpan(p, cur.to, b, tf)
          if (g !== generation) return
          page = mergeCandles(page, newer)
        }
        candles.value = page
        span.value = { from: Math.min(a, cur.from), to: Math.max(b, cur.to) }
      } catch (e) {
        if (g !== generation) return
        extensionFailed = true
        candlesError.value = errorText(e)
      }
    })
    chain = step.catch(() => undefined)
    return step
  }

  function extendCandles(direction: 'older' | 'newer'): void {
    const p = report.value
    const cur = span.value
    if (!p || !cur || candlesLoading.value || candlesExtending.value || extensionFailed) return
    const range = reportRange(p)
    const bar = barOf(displayTf.value)
    const step = CANDLE_CHUNK_BARS * bar
    const [a, b] =
      direction === 'older'
        ? [Math.max(range.from, floorToStep(cur.from - step, bar)), cur.to]
        : [cur.from, Math.min(range.to, cur.to + step)]
    if (a >= cur.from && b <= cur.to) return
    const g = generation
    candlesExtending.value = true
    void extendTo(a, b).finally(() => {
      if (g === generation) candlesExtending.value = false
    })
  }

  async function showCandles(from: number, to: number): Promise<void> {
    const p = report.value
    const cur = span.value
    if (!p || !cur || candlesLoading.value) return
    const range = reportRange(p)
    const bar = barOf(displayTf.value)
    const warm = warmBars.value
    const pad = Math.max((to - from) * 0.6, 30 * bar)
    const start = Math.max(range.from, floorToStep(from - pad - warm * bar, bar))
    const end = Math.min(range.to, floorToStep(to + pad, bar) + bar, floorToStep(start + (FOCUS_MAX_BARS + warm) * bar, bar))
    if (start >= cur.from && end <= cur.to) return
    const near = CANDLE_CHUNK_BARS * bar
    if (end >= cur.from - near && start <= cur.to + near) {
      await extendTo(Math.min(start, cur.from), Math.max(end, cur.to))
      return
    }
    await replace(p, displayTf.value, start, end)
  }

  function clearCandles(): void {
    generation++
    candles.value = null
    span.value = null
    candlesError.value = ''
    candlesLoading.value = false
    candlesExtending.value = false
    extensionFailed = false
  }

  return {
    candles,
    displayTf,
    candlesError,
    candlesLoading,
    candlesExtending,
    candlesEpoch,
    hasOlder,
    hasNewer,
    warmBars,
    loadCandles,
    extendCandles,
    showCandles,
    clearCandles,
    /** Candles are dropped when a new result is shown; the span goes with them. */
    dropCandles(): void {
      candles.value = null
      span.value = null
    },
  }
}
