// The page's one model of the daemon's analysis jobs: the job list with its paging and live
// progress, starting, cancelling and deleting jobs, the rows of the open sweep and the outcome
// of a calculation. Every exchange goes through a native command; the store keeps no timer.
import { markRaw } from 'vue'
import { defineStore } from 'pinia'
import { errorText, invoke, listen } from '../bridge'
import type { ComboCount, JobEvent, JobsResponse, JobView, KestravelSweepPage, RowsQuery, SweepPage, SweepRowView } from './records'

export const JOBS_PAGE_SIZE = 50

/** The local count of sweep combinations; a refusal reads as an empty grid. */
export async function countCombinations(axes: unknown, minGapPct: number): Promise<ComboCount> {
  try {
    const reply = await invoke<ComboCount>('sweep_combinations', { axes, minGapPct })
    return { total: Number(reply?.total ?? 0), kept: Number(reply?.kept ?? 0), dropped: Number(reply?.dropped ?? 0) }
  } catch {
    return { total: 0, kept: 0, dropped: 0 }
  }
}

interface State {
  jobs: JobView[]
  jobsHasMore: boolean
  loadingJobs: boolean
  openedJob: number | null
  rows: SweepRowView[]
  rowsJob: number | null
  filtered: number
  total: number
  loadingRows: boolean
  loadingMore: boolean
  rowsGen: number
  kestRows: Array<Record<string, unknown>>
  kestSets: KestravelSweepPage['target_sets']
  calcOutcome: unknown
  calcJob: number | null
  loadingCalc: boolean
  error: string
  bound: boolean
}

export const useSweepStore = defineStore('sweep', {
  state: (): State => ({
    jobs: [],
    jobsHasMore: false,
    loadingJobs: false,
    openedJob: null,
    rows: [],
    rowsJob: null,
    filtered: 0,
    total: 0,
    loadingRows: false,
    loadingMore: false,
    rowsGen: 0,
    kestRows: [],
    kestSets: [],
    calcOutcome: null,
    calcJob: null,
    loadingCalc: false,
    error: '',
    bound: false,
  }),
  actions: {
    async bind(): Promise<void> {
      if (this.bound) return
      // Set before awaiting, so two quick calls never subscribe twice.
      this.bound = true
      await listen<JobEvent>('live://job', (e) => this.onJobEvent(e.payload))
    },

    onJobEvent(ev: JobEvent): void {
      if (!ev || typeof ev.id !== 'number') return
      const job = this.jobs.find((j) => j.id === ev.id)
      if (!job) {
        void this.refresh()
        return
      }
      job.status = ev.status
      job.progress = ev.progress
      job.stage = ev.stage
      job.stage_code = ev.stage_code ?? null
      job.stage_params = ev.stage_params ?? null
    },

    async refresh(): Promise<void> {
      try {
        const reply = await invoke<JobsResponse>('daemon_jobs', { limit: Math.max(JOBS_PAGE_SIZE, this.jobs.length) })
        this.jobs = reply?.jobs ?? []
        this.jobsHasMore = reply?.has_more ?? false
        this.error = ''
      } catch (err) {
        this.error = errorText(err)
      }
    },

    async loadMoreJobs(): Promise<void> {
      if (this.loadingJobs || !this.jobsHasMore || this.jobs.length === 0) return
      const last = this.jobs[this.jobs.length - 1]
      this.loadingJobs = true
      try {
        const reply = await invoke<JobsResponse>('daemon_jobs', { before: last.id, limit: JOBS_PAGE_SIZE })
        // A reload in the meantime replaced the list this page was asked for.
        if (this.jobs[this.jobs.length - 1] === last) {
          this.jobs.push(...(reply?.jobs ?? []))
          this.jobsHasMore = reply?.has_more ?? false
          this.error = ''
        }
      } catch (err) {
        this.error = errorText(err)
      } finally {
        this.loadingJobs = false
      }
    },

    async startWith(cmd: string, request: unknown): Promise<number> {
      const reply = await invoke<{ id: number }>(cmd, { request })
      await this.refresh()
      return reply.id
    },
    start(request: unknown): Promise<number> {
      return this.startWith('daemon_sweep_start', request)
    },
    startKestravel(request: unknown): Promise<number> {
      return this.startWith('daemon_sweep_kestravel', request)
    },
    startCalc(request: unknown): Promise<number> {
      return this.startWith('daemon_calc_start', request)
    },

    async loadRowsOf(kind: 'main' | 'kest', id: number, query: RowsQuery, append: boolean): Promise<void> {
      const appending = append && this.rowsJob === id
      if (this.rowsJob !== id) {
        if (kind === 'main') this.rows = []
        else {
          this.kestRows = []
          this.kestSets = []
        }
        this.filtered = 0
        this.total = 0
      }
      const gen = ++this.rowsGen
      if (appending) this.loadingMore = true
      else this.loadingRows = true
      this.error = ''
      try {
        if (kind === 'main') {
          const page = await invoke<SweepPage>('daemon_sweep_rows', { id, query })
          if (gen !== this.rowsGen) return
          // Rows are read, never edited, and the list is only ever replaced: both stay out of deep
          // reactivity, so a page is appended by a plain copy of references, however long the table.
          const fresh = (page.rows ?? []).map((r) => markRaw(r))
          this.rows = markRaw(appending ? this.rows.concat(fresh) : fresh)
          this.filtered = page.filtered ?? 0
          this.total = page.total ?? 0
        } else {
          const page = await invoke<KestravelSweepPage>('daemon_kestravel_rows', { id, query })
          if (gen !== this.rowsGen) return
          this.kestRows = appending ? this.kestRows.concat(page.rows ?? []) : (page.rows ?? [])
          this.kestSets = page.target_sets ?? []
          this.filtered = page.filtered ?? 0
          this.total = page.total ?? 0
        }
        this.openedJob = id
        this.rowsJob = id
      } catch (err) {
        if (gen !== this.rowsGen) return
        this.error = errorText(err)
        if (!appending) {
          if (kind === 'main') this.rows = []
          else {
            this.kestRows = []
            this.kestSets = []
          }
          this.filtered = 0
          this.total = 0
          this.rowsJob = null
        }
      } finally {
        // Only the newest request may end the loading state.
        if (gen === this.rowsGen) {
          this.loadingRows = false
          this.loadingMore = false
        }
      }
    },
    loadRows(id: number, query: RowsQuery, options: { append?: boolean } = {}): Promise<void> {
      return this.loadRowsOf('main', id, query, !!options.append)
    },
    loadKestravelRows(id: number, query: RowsQuery, options: { append?: boolean } = {}): Promise<void> {
      return this.loadRowsOf('kest', id, query, !!options.append)
    },

    async loadCalcResult(id: number): Promise<void> {
      if (id !== this.calcJob) {
        this.calcOutcome = null
        this.calcJob = id
      }
      this.loadingCalc = true
      try {
        this.calcOutcome = await invoke('daemon_calc_result', { id })
        this.error = ''
      } catch (err) {
        this.calcOutcome = null
        this.error = errorText(err)
      } finally {
        this.loadingCalc = false
      }
    },

    async cancel(id: number): Promise<void> {
      try {
        await invoke('daemon_job_cancel', { id })
      } catch (err) {
        this.error = errorText(err)
        return
      }
      await this.refresh()
    },

    async remove(id: number): Promise<void> {
      try {
        await invoke('daemon_job_delete', { id })
      } catch (err) {
        this.error = errorText(err)
        return
      }
      if (this.openedJob === id) {
        this.openedJob = null
        this.calcJob = null
        this.rowsJob = null
        this.rows = []
        this.kestRows = []
        this.kestSets = []
        this.calcOutcome = null
        this.filtered = 0
        this.total = 0
      }
      await this.refresh()
    },
  },
})

export type SweepStore = ReturnType<typeof useSweepStore>
