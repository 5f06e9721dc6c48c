import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { errorText } from '../bridge'
import { countCombinations, useSweepStore } from './sweepStore'
import { jobList, sweepJob, sweepRow } from './testJobs'
import type { RowsQuery } from './records'

const refusal = { code: 'vps_not_connected', message: 'сервер ещё не подключён — запустите мастер установки', params: {} }
const query = (offset = 0): RowsQuery => ({ sort: 'net_profit', desc: true, offset, limit: 100, only_profitable: true, only_passed: false, min_trades: 0, ranges: [] })
const flush = () => new Promise((r) => setTimeout(r, 0))

let fake: FakeBridge
beforeEach(() => {
  setActivePinia(createPinia())
  fake = new FakeBridge().install()
})
afterEach(() => fake.uninstall())

describe('job list paging', () => {
  it('pages 120 jobs and reloads as many as were loaded when a live event names an unknown job', async () => {
    const all = jobList(130)
    fake.serveJobs(all.slice(10))
    const store = useSweepStore()
    await store.bind()
    await store.refresh()
    await store.loadMoreJobs()
    await store.loadMoreJobs()
    expect(store.jobs).toHaveLength(120)
    expect(store.jobsHasMore).toBe(false)
    expect(fake.callsOf('daemon_jobs')).toEqual([{ limit: 50 }, { before: 71, limit: 50 }, { before: 21, limit: 50 }])
    await store.loadMoreJobs()
    expect(fake.callsOf('daemon_jobs')).toHaveLength(3)

    fake.serveJobs(all)
    fake.emit('live://job', { type: 'job', id: 130, status: 'queued', progress: 0, stage: '' })
    await flush()
    expect(fake.callsOf('daemon_jobs').at(-1)).toEqual({ limit: 120 })
    expect(store.jobs.map((j) => j.id).slice(0, 2)).toEqual([130, 129])
    expect(store.jobs).toHaveLength(120)
  })

  it('moves only the live fields of a loaded job and clears a missing stage code', async () => {
    fake.serveJobs([sweepJob(5, { status: 'running', progress: 10, stage_code: 'sweeping', stage_params: { total: 9 } })])
    const store = useSweepStore()
    await store.bind()
    await store.bind()
    expect(fake.callsOf('plugin:event|listen')).toHaveLength(1)
    await store.refresh()
    fake.emit('live://job', { type: 'job', id: 5, status: 'running', progress: 42.5, stage: 'перебор' })
    const job = store.jobs[0]
    expect([job.status, job.progress, job.stage, job.stage_code, job.stage_params]).toEqual(['running', 42.5, 'перебор', null, null])
    expect([job.rows, job.best_return_pct]).toEqual([1200, 12.34])
    expect(fake.callsOf('daemon_jobs')).toHaveLength(1)
  })

  it('does not page an empty list, and drops a page that a reload overtook', async () => {
    const store = useSweepStore()
    store.jobsHasMore = true
    await store.loadMoreJobs()
    expect(fake.calls).toHaveLength(0)

    fake.serveJobs(jobList(80))
    await store.refresh()
    fake.hold('daemon_jobs')
    const page = store.loadMoreJobs()
    const again = store.loadMoreJobs()
    fake.serveJobs(jobList(60))
    const reload = store.refresh()
    fake.release('daemon_jobs')
    await Promise.all([page, again, reload])
    expect(store.jobs.map((j) => j.id)).toEqual(jobList(60).slice(0, 50).map((j) => j.id))
    expect(store.jobsHasMore).toBe(true)
    expect(store.loadingJobs).toBe(false)
    expect(fake.callsOf('daemon_jobs').filter((a) => a.before !== undefined)).toHaveLength(1)
  })

  it('keeps the list and reports a failed reload', async () => {
    fake.serveJobs(jobList(3))
    const store = useSweepStore()
    await store.refresh()
    fake.reject('daemon_jobs', refusal)
    await store.refresh()
    expect(store.jobs).toHaveLength(3)
    expect(store.error).toBe(errorText(refusal))
  })
})

describe('result rows', () => {
  it("drops job A's late page once job B's rows are asked for, and keeps loading until B answers", async () => {
    const store = useSweepStore()
    fake.hold('daemon_sweep_rows')
    fake.answer('daemon_sweep_rows', (args) => ({ rows: [sweepRow({ orders: Number(args.id) })], filtered: 1, total: Number(args.id) }))
    const a = store.loadRows(1, query())
    const b = store.loadRows(2, query())
    expect(store.loadingRows).toBe(true)
    fake.release('daemon_sweep_rows')
    await Promise.all([a, b])
    expect(store.rows.map((r) => r.orders)).toEqual([2])
    expect([store.rowsJob, store.openedJob, store.total, store.loadingRows]).toEqual([2, 2, 2, false])
  })

  it('appends only to rows of the same job', async () => {
    fake.serveSweepRows(Array.from({ length: 150 }, (_, i) => sweepRow({ orders: i })))
    const store = useSweepStore()
    await store.loadRows(1, query())
    await store.loadRows(1, query(100), { append: true })
    expect(store.rows).toHaveLength(150)
    await store.loadRows(2, query(100), { append: true })
    expect(store.rows).toHaveLength(50)
    expect(store.rowsJob).toBe(2)
  })

  it('keeps the held rows on a failed further page, empties them on a failed first page', async () => {
    fake.serveSweepRows([sweepRow(), sweepRow()])
    const store = useSweepStore()
    await store.loadRows(1, query())
    fake.reject('daemon_sweep_rows', refusal)
    await store.loadRows(1, query(100), { append: true })
    expect([store.rows.length, store.rowsJob, store.error]).toEqual([2, 1, errorText(refusal)])
    await store.loadRows(1, query())
    expect([store.rows.length, store.filtered, store.total, store.rowsJob]).toEqual([0, 0, 0, null])
  })
})

describe('starting and removing jobs', () => {
  it('returns the new id only after the list was reloaded, and lets a refusal reach the caller', async () => {
    fake.reply('daemon_sweep_start', { id: 7 }).serveJobs([sweepJob(7, { status: 'queued' })])
    const store = useSweepStore()
    const request = { symbol: 'BTCUSDT' }
    expect(await store.start(request)).toBe(7)
    expect(store.jobs[0].id).toBe(7)
    expect(fake.callsOf('daemon_sweep_start')).toEqual([{ request }])
    fake.reject('daemon_sweep_start', refusal)
    await expect(store.start(request)).rejects.toEqual(refusal)
    expect(store.error).toBe('')
  })

  it('empties the open results of a deleted job before reloading', async () => {
    fake.serveSweepRows([sweepRow()]).serveJobs([])
    const store = useSweepStore()
    await store.loadRows(4, query())
    store.kestSets = [[{ price_pct: 1, size_pct: 50 }]]
    await store.remove(4)
    expect(fake.callsOf('daemon_job_delete')).toEqual([{ id: 4 }])
    expect([store.openedJob, store.rowsJob, store.rows.length, store.kestSets.length, store.total]).toEqual([null, null, 0, 0, 0])
  })

  it('leaves the open results when the deletion is refused', async () => {
    fake.serveSweepRows([sweepRow()]).reject('daemon_job_delete', refusal)
    const store = useSweepStore()
    await store.loadRows(4, query())
    await store.remove(4)
    expect([store.openedJob, store.rows.length, store.error]).toEqual([4, 1, errorText(refusal)])
  })
})

describe('countCombinations', () => {
  it('passes the axes and gap, and reads a refusal as an empty grid', async () => {
    fake.reply('sweep_combinations', { total: 10, kept: 8, dropped: 2 })
    expect(await countCombinations({ orders: {} }, 0.001)).toEqual({ total: 10, kept: 8, dropped: 2 })
    expect(fake.callsOf('sweep_combinations')).toEqual([{ axes: { orders: {} }, minGapPct: 0.001 }])
    fake.reject('sweep_combinations', refusal)
    expect(await countCombinations({}, 0)).toEqual({ total: 0, kept: 0, dropped: 0 })
  })
})
