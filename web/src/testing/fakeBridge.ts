import { setTransport, type Transport } from '../bridge'

export interface RecordedCall {
  cmd: string
  args: Record<string, unknown>
}

type Reply = { ok: unknown } | { err: unknown } | ((args: Record<string, unknown>) => unknown)

interface Pending {
  call: RecordedCall
  resolve: (value: unknown) => void
  reject: (err: unknown) => void
}

/**
 * A stand-in for the native side: records every call, answers from a table (a value, a
 * rejection or a function), can hold replies back until released, and emits events through
 * the same dispatch entry point the shell uses.
 */
export class FakeBridge implements Transport {
  readonly calls: RecordedCall[] = []
  private replies = new Map<string, Reply>()
  private held = new Set<string>()
  private pending: Pending[] = []
  private nextEventId = 1
  private registrations: Array<{ event: string; handler: number; id: number }> = []

  install(): this {
    setTransport(this)
    return this
  }
  uninstall(): void {
    setTransport(null)
  }
  /** Forgets calls, answers, held commands and event registrations. */
  reset(): this {
    this.calls.length = 0
    this.replies.clear()
    this.held.clear()
    this.pending = []
    this.registrations = []
    return this
  }

  reply(cmd: string, value: unknown): this {
    this.replies.set(cmd, { ok: value })
    return this
  }
  reject(cmd: string, err: unknown): this {
    this.replies.set(cmd, { err })
    return this
  }
  answer(cmd: string, fn: (args: Record<string, unknown>) => unknown): this {
    this.replies.set(cmd, fn)
    return this
  }
  /** Calls of this command wait until `release` is called. */
  hold(cmd: string): this {
    this.held.add(cmd)
    return this
  }
  release(cmd: string): void {
    this.held.delete(cmd)
    const ready = this.pending.filter((p) => p.call.cmd === cmd)
    this.pending = this.pending.filter((p) => p.call.cmd !== cmd)
    for (const p of ready) this.settle(p)
  }

  /**
   * Serves `daemon_jobs` from a list kept newest first, in pages: `before` skips to the jobs
   * older than that id, `limit` cuts the page, and `has_more` tells whether older ones remain.
   */
  serveJobs(jobs: Array<{ id: number }>): this {
    return this.answer('daemon_jobs', (args) => {
      const before = typeof args.before === 'number' ? args.before : null
      const limit = typeof args.limit === 'number' ? args.limit : jobs.length
      const from = before === null ? 0 : jobs.findIndex((j) => j.id < before)
      const rest = from < 0 ? [] : jobs.slice(from)
      return { jobs: rest.slice(0, limit), has_more: rest.length > limit }
    })
  }

  /**
   * Serves `daemon_sweep_rows` pages from a row list: `keep` decides which rows pass the query
   * (all by default), so a reply carries the filtered count beside the total.
   */
  serveSweepRows(rows: unknown[], keep: (row: unknown, query: Record<string, unknown>) => boolean = () => true): this {
    return this.answer('daemon_sweep_rows', (args) => {
      const query = (args.query ?? {}) as Record<string, unknown>
      const passing = rows.filter((r) => keep(r, query))
      const offset = Number(query.offset ?? 0)
      const limit = Number(query.limit ?? passing.length)
      return { rows: passing.slice(offset, offset + limit), filtered: passing.length, total: rows.length }
    })
  }

  callsOf(cmd: string): Array<Record<string, unknown>> {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
  }

  /** Delivers an event to every registration of that name, as the shell does. */
  emit(event: string, payload: unknown): void {
    const ipc = (globalThis as unknown as { __ZORVAN_IPC__?: { dispatch: (h: number, e: unknown) => void } })
      .__ZORVAN_IPC__
    for (const r of this.registrations.filter((x) => x.event === event)) {
      ipc?.dispatch(r.handler, { event, id: r.id, payload })
    }
  }

  call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const call = { cmd, args }
    this.calls.push(call)
    return new Promise((resolve, reject) => {
      const p = { call, resolve, reject }
      if (this.held.has(cmd)) this.pending.push(p)
      else this.settle(p)
    })
  }

  private settle({ call, resolve, reject }: Pending): void {
    const reply = this.replies.get(call.cmd)
    if (call.cmd === 'plugin:event|listen' && reply === undefined) {
      const id = this.nextEventId++
      this.registrations.push({ event: String(call.args.event), handler: Number(call.args.handler), id })
      resolve(id)
      return
    }
    if (call.cmd === 'plugin:event|unlisten' && reply === undefined) {
      this.registrations = this.registrations.filter((r) => r.id !== call.args.eventId)
      resolve(null)
      return
    }
    if (reply === undefined) resolve(null)
    else if (typeof reply === 'function') {
      try {
        resolve(reply(call.args))
      } catch (err) {
        reject(err)
      }
    } else if ('err' in reply) reject(reply.err)
    else resolve(reply.ok)
  }
}
