// The one backtest report open at a time: the forms it runs with, its date window, the run on
// the daemon (started at once, polled until it ends), the finished payload with its candles,
// and whether the configuration is already in the user's lab.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, watch } from 'vue'
import { invoke, errorText, errorTextOr, stageText } from '../bridge'
import { t } from '../i18n'
import { marketOf } from '../format/symbols'
import { normalizeTimeframe, toNumber, cabinetTimeframe } from '../coins/filterCatalogue'
import {
  KESTRAVEL_DEFAULT_MARGIN,
  KESTRAVEL_FORM_DEFAULTS,
  coinConfigFromForm,
  coinConfigFromKestravelForm,
  coinFormFromParams,
  coinFormNumbers,
  copyCoinForm,
  copyKestravelForm,
  depositForMargin,
  kestravelFormFromParams,
  newCoinForm,
  paramsFromCoinForm,
  paramsFromKestravelForm,
  sameKestravelParams,
  sameParams,
  type CoinForm,
  type KestravelForm,
} from '../coins/coinForm'
import { useMarketStore } from '../stores/market'
import { useCandleWindow } from './candleWindow'
import {
  NEW_REPORT_DAYS,
  REPORT_POLL_MS,
  dayWindow,
  daysAgoIso,
  displayIntervals,
  isoDay,
  kestravelFormProblem,
  kestravelMissingFields,
  mainFormProblem,
  mainMissingFields,
  reportMetrics,
  spanDays,
  todayIso,
  windowProblem,
  type DateWindow,
} from './windows'
import type { ReportPayload } from './payload'

type Obj = Record<string, unknown>
export type Strategy = 'zorvan' | 'kestravel'

export interface ReportSource {
  strategy?: string
  symbol: string
  interval: string
  days: number
  params: Obj
  candles?: string
  favoriteId?: number
  blank?: boolean
  shared?: { window: Partial<DateWindow> | null; sim: Obj | null }
}

export interface ReportRun {
  strategy: Strategy
  form: CoinForm | KestravelForm
  deposit: number | null
  window: DateWindow
  cabinet: Obj
}

export type LabPresence =
  | { state: 'idle' }
  | { state: 'checking' }
  | { state: 'present'; favoriteId: unknown }
  | { state: 'absent' }
  | { state: 'error'; message: string }

type RunState = 'idle' | 'running' | 'done' | 'failed' | 'cancelled' | 'gone'

interface OpeningSnapshot {
  form: CoinForm
  ksForm: KestravelForm
  deposit: number | null
  fromDay: string
  toDay: string
  exactWindow: DateWindow | null
}

type ReportStatus =
  | { state: 'running'; stage?: string; stage_code?: string; pct?: number }
  | { state: 'done'; report: ReportPayload }
  | { state: 'failed'; error?: string; refusal?: unknown }
  | { state: 'cancelled' }
  | { state: 'gone' }

export interface SharedSetting {
  symbol: string
  timeframe: string
  optimization_period_days: number
  params: Obj
  window?: Partial<DateWindow> | null
  sim?: Obj | null
  [extra: string]: unknown
}

const text = (v: unknown) => JSON.stringify(v)
const copyWindow = (w: DateWindow | null): DateWindow | null => (w ? { from_ms: w.from_ms, to_ms: w.to_ms } : null)
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)
// Parameters an account-service record lacks come back as NaN from the readers; they must not
// blot out the form's defaults.
const present = <T extends Obj>(o: T): Partial<T> =>
  Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined && !(typeof v === 'number' && Number.isNaN(v)))) as Partial<T>
const readsPositive = (v: unknown) => {
  const n = toNumber(v)
  return n !== null && n > 0
}

export const useReportStore = defineStore('report', () => {
  const market = useMarketStore()

  const source = ref<ReportSource | null>(null)
  const form = ref<CoinForm>(newCoinForm())
  const ksForm = ref<KestravelForm>(copyKestravelForm(KESTRAVEL_FORM_DEFAULTS as KestravelForm))
  const deposit = ref<number | string | null>(null)
  const fromDay = ref('')
  const toDay = ref('')
  const exactWindow = ref<DateWindow | null>(null)
  const state = ref<RunState>('idle')
  const stage = ref('')
  const pct = ref(0)
  const error = ref('')
  // A payload can carry tens of thousands of trades; it is replaced whole, never edited.
  const report = shallowRef<ReportPayload | null>(null)
  const ranWith = ref<ReportRun | null>(null)
  const lookup = ref<LabPresence>({ state: 'idle' })
  const saving = ref(false)
  const saveError = ref('')

  let reportId: number | null = null
  let runGen = 0
  let openGen = 0
  let pollTimer: ReturnType<typeof setTimeout> | null = null
  let openingParams: Obj = {}
  let shownWindowProblem = ''
  let snapshot: OpeningSnapshot | null = null
  let opening: { payload: ReportPayload; run: ReportRun } | null = null
  const shownMatched = ref(false)
  // Kept reactive so that canReset/comparison follow an opening result arriving.
  const openingTick = ref(0)

  const win = useCandleWindow(report, ranWith as never)

  const strategy = computed<Strategy>(() => (source.value?.strategy === 'kestravel' ? 'kestravel' : 'zorvan'))
  const spot = computed(() => !!source.value && marketOf(source.value.symbol) === 'spot')
  const isOpen = computed(() => source.value !== null)
  const effectiveDeposit = computed<number | null>(() => {
    if (spot.value) return null
    const n = toNumber(deposit.value)
    return n !== null && n > 0 ? n : null
  })
  const exactStillChosen = computed(
    () => !!exactWindow.value && fromDay.value === isoDay(exactWindow.value.from_ms) && toDay.value === isoDay(exactWindow.value.to_ms),
  )
  const window = computed<DateWindow | null>(() => (exactStillChosen.value ? exactWindow.value : dayWindow(fromDay.value, toDay.value)))
  const windowIssue = computed(() => (exactStillChosen.value ? '' : windowProblem(fromDay.value, toDay.value, 2)))
  const currentForm = computed<CoinForm | KestravelForm>(() => (strategy.value === 'kestravel' ? ksForm.value : form.value))
  const ranReinvest = computed(() => ranWith.value?.strategy === 'zorvan' && (ranWith.value.form as CoinForm).reinvest === true)
  const unfinished = computed<string[]>(() => {
    if (!source.value) return []
    return strategy.value === 'kestravel' ? kestravelMissingFields(ksForm.value) : mainMissingFields(form.value, source.value.interval)
  })
  const dirty = computed(() => {
    const r = ranWith.value
    if (!r) return false
    const w = window.value
    return (
      text(currentForm.value) !== text(r.form) ||
      effectiveDeposit.value !== r.deposit ||
      !w ||
      w.from_ms !== r.window.from_ms ||
      w.to_ms !== r.window.to_ms
    )
  })
  const canReset = computed(() => {
    void openingTick.value
    const s = snapshot
    if (!s) return false
    const snapForm = strategy.value === 'kestravel' ? s.ksForm : s.form
    return (
      text(currentForm.value) !== text(snapForm) ||
      effectiveDeposit.value !== s.deposit ||
      fromDay.value !== s.fromDay ||
      toDay.value !== s.toDay ||
      (!!opening && report.value !== opening.payload)
    )
  })
  const comparison = computed<ReportPayload | null>(() => {
    void openingTick.value
    return opening && report.value && !shownMatched.value ? opening.payload : null
  })
  const canShare = computed(() => {
    const p = report.value
    return (
      state.value === 'done' &&
      !dirty.value &&
      !ranReinvest.value &&
      ranWith.value?.strategy === 'zorvan' &&
      !!p &&
      ((p.trades?.length ?? 0) > 0 || !!p.open_at_end)
    )
  })

  // A window problem put into the error line goes away by itself once the dates are fixed.
  watch(windowIssue, (issue) => {
    if (issue) return
    if (shownWindowProblem && error.value === shownWindowProblem) error.value = ''
    shownWindowProblem = ''
  })

  function clearPoll(): void {
    if (pollTimer !== null) clearTimeout(pollTimer)
    pollTimer = null
  }

  function formParams(): Obj {
    if (strategy.value === 'kestravel') return paramsFromKestravelForm(ksForm.value)
    return paramsFromCoinForm(form.value, coinFormNumbers(form.value), source.value?.interval ?? '')
  }

  function applyStoredReport(record: Obj): void {
    const rep = isObj(record.report) ? record.report : {}
    const range = isObj(record.candle_range) ? record.candle_range : {}
    let w: DateWindow | null = null
    const rw = isObj(rep.window) ? rep.window : null
    if (rw && typeof rw.from_ms === 'number' && typeof rw.to_ms === 'number') w = { from_ms: rw.from_ms, to_ms: rw.to_ms }
    else if (typeof range.start_ms === 'number' && typeof range.end_ms === 'number') w = { from_ms: range.start_ms, to_ms: range.end_ms }
    if (w && w.to_ms > w.from_ms) {
      exactWindow.value = w
      fromDay.value = isoDay(w.from_ms)
      toDay.value = isoDay(w.to_ms)
    }
    const sim = isObj(rep.sim) ? rep.sim : {}
    const lev = toNumber(sim.leverage)
    const mar = toNumber(sim.margin)
    const p = source.value?.params ?? {}
    if (strategy.value === 'kestravel') {
      if (lev !== null && lev >= 1 && p.ks_leverage === undefined) ksForm.value.leverage = lev
      if (mar !== null && mar > 0 && !readsPositive(p.ks_margin)) ksForm.value.margin = mar
    } else {
      if (lev !== null && lev >= 1) form.value.leverage = lev
      if (mar !== null && mar > 0 && !readsPositive(p.dca_budget_usdt)) form.value.margin = mar
      if (sim.reinvest === true) form.value.reinvest = true
      const dep = toNumber(sim.deposit)
      if (dep !== null && dep > 0) deposit.value = dep
    }
    openingParams = formParams()
  }

  async function openFromLab(record: ReportSource): Promise<void> {
    close()
    const g = ++openGen
    source.value = record
    deposit.value = null
    if (strategy.value === 'kestravel') {
      const base = copyKestravelForm(KESTRAVEL_FORM_DEFAULTS as KestravelForm)
      const candles = (record.candles === 'heikin_ashi' ? 'heikin_ashi' : 'japanese') as KestravelForm['ks_candles']
      const f = record.blank ? base : { ...base, ...present(kestravelFormFromParams(record.params ?? {}, candles) as Obj) }
      if (!readsPositive(f.margin)) f.margin = KESTRAVEL_DEFAULT_MARGIN
      if (!readsPositive(f.leverage)) f.leverage = 1
      ksForm.value = f as KestravelForm
    } else {
      const f = record.blank ? newCoinForm() : ({ ...newCoinForm(), ...present(coinFormFromParams(record.params ?? {}) as Obj) } as CoinForm)
      if (!readsPositive(f.margin)) f.margin = 1000
      form.value = f
    }
    openingParams = formParams()
    fromDay.value = daysAgoIso(record.days)
    toDay.value = todayIso()
    exactWindow.value = null
    if (record.shared) {
      applyStoredReport({ candle_range: { interval: null, start_ms: null, end_ms: null }, report: { window: record.shared.window, sim: record.shared.sim } })
    } else if (record.favoriteId !== undefined) {
      try {
        const reply = await invoke<Obj>('lab_report_get', { favoriteId: record.favoriteId })
        if (g !== openGen) return
        applyStoredReport(reply ?? {})
      } catch {
        // The report opens with its day window and the form from its parameters.
      }
    }
    if (g !== openGen) return
    if (strategy.value === 'kestravel') deposit.value = depositForMargin(toNumber(ksForm.value.margin) ?? KESTRAVEL_DEFAULT_MARGIN)
    snapshot = {
      form: copyCoinForm(form.value),
      ksForm: copyKestravelForm(ksForm.value),
      deposit: effectiveDeposit.value,
      fromDay: fromDay.value,
      toDay: toDay.value,
      exactWindow: copyWindow(exactWindow.value),
    }
    openingTick.value++
    await run()
  }

  async function openFromShare(setting: SharedSetting): Promise<void> {
    const interval = normalizeTimeframe(setting.timeframe)
    if (!interval) throw new Error(t('share.import.bad_timeframe'))
    await openFromLab({
      strategy: 'zorvan',
      symbol: setting.symbol,
      interval,
      days: setting.optimization_period_days,
      params: setting.params ?? {},
      shared: { window: setting.window ?? null, sim: setting.sim ?? null },
    })
  }

  function openNew(record: { strategy?: string; symbol: string; interval: string }): Promise<void> {
    return openFromLab({ ...record, blank: true, days: NEW_REPORT_DAYS, params: {} })
  }

  function fail(message: string, windowProblemShown = false): void {
    error.value = message
    if (windowProblemShown) shownWindowProblem = message
  }

  async function run(): Promise<void> {
    const src = source.value
    if (!src) return
    error.value = ''
    if (unfinished.value.length) return fail(t('report.view.unfinished', { list: unfinished.value.join(', ') }))
    const ks = strategy.value === 'kestravel'
    if (!ks && spot.value) form.value.leverage = 1
    if (!readsPositive(currentForm.value.margin)) return fail(t('report.bad.budget'))
    const problem = ks ? kestravelFormProblem(ksForm.value) : mainFormProblem(form.value, src.interval)
    if (problem) return fail(problem)
    const dep = effectiveDeposit.value
    const margin = toNumber(currentForm.value.margin) ?? 0
    if (dep !== null && dep < margin) return fail(t('sweep.form.deposit_below'))
    const w = window.value
    if (!w || windowIssue.value) return fail(windowIssue.value || t('report.bad.dates'), true)

    clearPoll()
    if (reportId !== null && state.value === 'running') {
      invoke('daemon_report_cancel', { id: reportId }).catch(() => undefined)
    }
    const g = ++runGen
    let theRun: ReportRun
    let config: Obj
    if (ks) {
      const f = copyKestravelForm(ksForm.value)
      config = { ...coinConfigFromKestravelForm(f, src.symbol), interval: src.interval }
      theRun = { strategy: 'kestravel', form: f, deposit: dep, window: { ...w }, cabinet: paramsFromKestravelForm(f) }
    } else {
      const f = copyCoinForm(form.value)
      const n = coinFormNumbers(f)
      config = { ...coinConfigFromForm(f, n, src.symbol), interval: src.interval }
      theRun = { strategy: 'zorvan', form: f, deposit: dep, window: { ...w }, cabinet: paramsFromCoinForm(f, n, src.interval) }
    }
    state.value = 'running'
    stage.value = t('report.stage_queueing')
    pct.value = 0
    let ticket: { report_id: number }
    try {
      ticket = await invoke<{ report_id: number }>('daemon_report_start', {
        request: { config, from_ms: w.from_ms, to_ms: w.to_ms, deposit: dep },
      })
    } catch (e) {
      if (g !== runGen) return
      state.value = 'failed'
      error.value = errorText(e)
      return
    }
    if (g !== runGen) return
    reportId = ticket.report_id
    await poll(g, ticket.report_id, theRun)
  }

  function matchesOpening(r: ReportRun): boolean {
    const s = snapshot
    if (!s) return false
    const snapForm = r.strategy === 'kestravel' ? s.ksForm : s.form
    if (text(r.form) !== text(snapForm) || r.deposit !== s.deposit) return false
    if (s.exactWindow && s.fromDay === isoDay(s.exactWindow.from_ms) && s.toDay === isoDay(s.exactWindow.to_ms)) {
      return r.window.from_ms === s.exactWindow.from_ms && r.window.to_ms === s.exactWindow.to_ms
    }
    // A day window ending today ends at the moment it is computed, so the opening run's end
    // only has to fall inside the snapshot's last day.
    const d = dayWindow(s.fromDay, s.toDay, r.window.to_ms)
    return !!d && d.from_ms === r.window.from_ms && isoDay(r.window.to_ms) === s.toDay
  }

  async function poll(g: number, id: number, theRun: ReportRun): Promise<void> {
    let status: ReportStatus
    try {
      status = await invoke<ReportStatus>('daemon_report_get', { id })
    } catch (e) {
      if (g !== runGen) return
      state.value = 'failed'
      error.value = errorText(e)
      return
    }
    if (g !== runGen) return
    switch (status.state) {
      case 'running':
        stage.value = stageText(status.stage_code, null, status.stage)
        pct.value = typeof status.pct === 'number' ? status.pct : 0
        pollTimer = setTimeout(() => {
          pollTimer = null
          void poll(g, id, theRun)
        }, REPORT_POLL_MS)
        return
      case 'done': {
        const payload = status.report
        report.value = payload
        ranWith.value = theRun
        state.value = 'done'
        const m = matchesOpening(theRun)
        if (m && !opening) opening = { payload, run: theRun }
        shownMatched.value = m
        openingTick.value++
        win.dropCandles()
        await Promise.all([win.loadCandles(payload.interval), checkLab()])
        return
      }
      case 'failed':
        state.value = 'failed'
        error.value = errorTextOr(status.refusal, status.error)
        return
      case 'cancelled':
        state.value = 'cancelled'
        return
      case 'gone':
        state.value = 'gone'
        error.value = t('report.bad.gone')
        return
    }
  }

  function cancel(): void {
    clearPoll()
    runGen++
    if (state.value === 'running') {
      if (reportId !== null) invoke('daemon_report_cancel', { id: reportId }).catch(() => undefined)
      state.value = ranWith.value ? 'done' : 'cancelled'
    }
  }

  function close(): void {
    cancel()
    openGen++
    source.value = null
    state.value = 'idle'
    error.value = ''
    reportId = null
    exactWindow.value = null
    snapshot = null
    opening = null
    shownMatched.value = false
    openingTick.value++
    report.value = null
    ranWith.value = null
    win.clearCandles()
    lookup.value = { state: 'idle' }
    saveError.value = ''
  }

  async function reset(): Promise<void> {
    const s = snapshot
    if (!s || !source.value) return
    cancel()
    form.value = copyCoinForm(s.form)
    ksForm.value = copyKestravelForm(s.ksForm)
    deposit.value = s.deposit
    fromDay.value = s.fromDay
    toDay.value = s.toDay
    exactWindow.value = copyWindow(s.exactWindow)
    error.value = ''
    saveError.value = ''
    if (!opening) return
    report.value = opening.payload
    ranWith.value = opening.run
    state.value = 'done'
    shownMatched.value = true
    openingTick.value++
    const choices = displayIntervals(opening.payload.interval, market.daemonVersion || null)
    const tf = choices.includes(win.displayTf.value) ? win.displayTf.value : opening.payload.interval
    win.dropCandles()
    await Promise.all([win.loadCandles(tf), checkLab()])
  }

  function labParams(r: ReportRun): Obj {
    const src = source.value
    if (!src) return r.cabinet
    if (r.strategy === 'kestravel') {
      return sameKestravelParams(r.cabinet, openingParams) ? { ...src.params, ks_margin: r.cabinet.ks_margin } : r.cabinet
    }
    return sameParams(r.cabinet, openingParams) ? { ...src.params, dca_budget_usdt: r.cabinet.dca_budget_usdt } : r.cabinet
  }

  function labIdentity(r: ReportRun): Obj {
    const src = source.value as ReportSource
    const days = report.value?.summary?.days
    return {
      strategy_id: r.strategy === 'kestravel' ? 'kestravel' : 'rsi_mr',
      symbol: src.symbol,
      candle_type: r.strategy === 'kestravel' ? (r.form as KestravelForm).ks_candles : 'japanese',
      optimization_period_days: typeof days === 'number' && days > 0 ? Math.round(days) : spanDays(r.window.from_ms, r.window.to_ms),
      timeframe: cabinetTimeframe(src.interval),
      params: labParams(r),
    }
  }

  async function checkLab(): Promise<void> {
    const r = ranWith.value
    if (!r || !source.value) return
    const g = runGen
    lookup.value = { state: 'checking' }
    try {
      const reply = await invoke<{ favorite_id?: unknown }>('lab_lookup', { identity: labIdentity(r) })
      if (g !== runGen) return
      lookup.value = reply?.favorite_id !== undefined && reply?.favorite_id !== null ? { state: 'present', favoriteId: reply.favorite_id } : { state: 'absent' }
    } catch (e) {
      if (g !== runGen) return
      lookup.value = { state: 'error', message: errorText(e) }
    }
  }

  function simOf(r: ReportRun): Obj {
    return {
      margin: toNumber(r.form.margin) ?? 0,
      leverage: toNumber(r.form.leverage) ?? 1,
    }
  }

  async function save(): Promise<boolean> {
    const r = ranWith.value
    const p = report.value
    const src = source.value
    if (!r || !p || !src || dirty.value || ranReinvest.value) return false
    saving.value = true
    saveError.value = ''
    try {
      const metrics = reportMetrics(p)
      const record: Obj = { source: 'vokla-zorvan-report' }
      if (r.strategy === 'kestravel') record.strategy = 'kestravel'
      record.metrics = metrics
      record.window = { from_ms: r.window.from_ms, to_ms: r.window.to_ms }
      const sim: Obj = { ...simOf(r), reinvest: ranReinvest.value }
      if (r.deposit !== null) sim.deposit = r.deposit
      record.sim = sim
      const combo = {
        ...labIdentity(r),
        snapshot: { net_profit: metrics.net_profit, win_rate_pct: metrics.win_rate_pct, max_drawdown_pct: metrics.max_drawdown_pct },
        report: record,
        candle_interval: src.interval,
        candle_start_ms: r.window.from_ms,
        candle_end_ms: r.window.to_ms,
      }
      const reply = await invoke<{ favorite_id: unknown }>('lab_save', { combo })
      lookup.value = { state: 'present', favoriteId: reply?.favorite_id }
      return true
    } catch (e) {
      saveError.value = errorText(e)
      return false
    } finally {
      saving.value = false
    }
  }

  function shareSetting(): Obj | null {
    const r = ranWith.value
    if (!canShare.value || !r) return null
    return {
      ...labIdentity(r),
      window: { from_ms: r.window.from_ms, to_ms: r.window.to_ms },
      sim: { ...simOf(r), deposit: r.deposit },
    }
  }

  return {
    source,
    strategy,
    form,
    ksForm,
    deposit,
    spot,
    fromDay,
    toDay,
    exactWindow,
    window,
    windowIssue,
    state,
    stage,
    pct,
    error,
    report,
    ranWith,
    ranReinvest,
    dirty,
    unfinished,
    lookup,
    saving,
    saveError,
    isOpen,
    canShare,
    canReset,
    comparison,
    candles: win.candles,
    displayTf: win.displayTf,
    candlesError: win.candlesError,
    candlesLoading: win.candlesLoading,
    candlesExtending: win.candlesExtending,
    candlesEpoch: win.candlesEpoch,
    hasOlder: win.hasOlder,
    hasNewer: win.hasNewer,
    warmBars: win.warmBars,
    openFromLab,
    openFromShare,
    openNew,
    run,
    cancel,
    close,
    reset,
    save,
    shareSetting,
    loadCandles: win.loadCandles,
    extendCandles: win.extendCandles,
    showCandles: win.showCandles,
  }
})

export type ReportStore = ReturnType<typeof useReportStore>
