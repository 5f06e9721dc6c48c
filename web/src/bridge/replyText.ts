// Reading the native side's reply text. A reply is parsed whole, except a long candle list
// when its caller allows it: the page needs only its latest bars at once, and parsing some
// twelve megabytes in one go holds up the first frame by a tenth of a second or more. Such a
// reply comes back with its latest bars and the rest is parsed in slices, each in a task of its
// own, once the frames that show those bars have been drawn.
//
// Every piece is read by JSON.parse from the reply's own text, so the values are the ones a
// whole parse gives. The pieces are cut only where an element of the list ends: the latest bars
// are found by a backward scan that tracks strings (a quote preceded by an even number of
// backslashes opens or closes one), and each slice of the rest is checked by its own parse (a
// cut inside a string or inside an element leaves the slice unreadable, and the rest is then
// read from the whole text). A text that turns out unreadable only in its deferred part rejects
// the deferred part.

/** Replies shorter than this are parsed whole. */
export const LONG_REPLY_CHARS = 256 * 1024
/** Latest elements of a long list parsed at once. */
export const FIRST_ELEMENTS = 2000
/** Characters of the rest parsed in one task. */
export const SLICE_CHARS = 256 * 1024
/** How far into the text the list's key is looked for. */
const HEAD_CHARS = 4096
const LIST_KEY = 'klines'

export interface LaterPart<T = unknown> {
  /** The list's elements before the ones already given, in order; rejects with the reply's unreadable text. */
  readonly done: Promise<T[]>
  /** True once `done` has its value (or its rejection). */
  settled(): boolean
  /** Parses what is left now, in this task. */
  finish(): void
  /** Stops parsing; `done` then never settles. */
  cancel(): void
}

const laterParts = new WeakMap<object, LaterPart>()

/** The deferred older part of a list a reply gave, or null when the list came whole. */
export function laterPart<T>(list: readonly T[] | null | undefined): LaterPart<T> | null {
  return list ? ((laterParts.get(list) as LaterPart<T> | undefined) ?? null) : null
}

export interface ReadOptions {
  /** A long list under the reply's `ok` may come with its older part deferred. */
  deferLong?: boolean
  /** Runs each slice of the deferred part; by default the first after the frames that show the latest bars, the others each in a task of its own. */
  later?: (fn: () => void) => void
}

/** The reply's value; throws when the text cannot be read (the whole-parse failure). */
export function readReply(text: string, cmd: string, options: ReadOptions = {}): unknown {
  if (options.deferLong && text.length >= LONG_REPLY_CHARS) {
    const split = splitLong(text, cmd, options.later)
    if (split) return split
  }
  return JSON.parse(text)
}

// The frame that shows the latest bars, and the one after it (the chart may settle its layout
// there), go first; the slices run in the tasks after them.
function afterNextFrame(fn: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(fn, 0)))
  else setTimeout(fn, 0)
}

const SPACE = 0x20
const TAB = 0x09
const LF = 0x0a
const CR = 0x0d
const QUOTE = 0x22
const BACKSLASH = 0x5c
const OPEN_BRACE = 0x7b
const CLOSE_BRACE = 0x7d
const OPEN_BRACKET = 0x5b
const CLOSE_BRACKET = 0x5d
const COMMA = 0x2c
const COLON = 0x3a

const isSpace = (c: number) => c === SPACE || c === LF || c === CR || c === TAB

function skipSpace(text: string, i: number): number {
  while (i < text.length && isSpace(text.charCodeAt(i))) i++
  return i
}

function skipSpaceBack(text: string, i: number): number {
  while (i >= 0 && isSpace(text.charCodeAt(i))) i--
  return i
}

/** End (exclusive) of the string token starting at `i`, or -1. */
function stringEnd(text: string, i: number, limit: number): number {
  for (let j = i + 1; j < limit; j++) {
    const c = text.charCodeAt(j)
    if (c === BACKSLASH) j++
    else if (c === QUOTE) return j + 1
  }
  return -1
}

/**
 * Where the list's opening bracket is: the text must start as an object whose `ok` object holds
 * plain values (texts, numbers, literals) before the list's key. -1 otherwise.
 */
function findListStart(text: string): number {
  const limit = Math.min(text.length, HEAD_CHARS)
  let i = skipSpace(text, 0)
  if (text.charCodeAt(i) !== OPEN_BRACE) return -1
  const key = (at: number): [string, number] | null => {
    if (text.charCodeAt(at) !== QUOTE) return null
    const end = stringEnd(text, at, limit)
    if (end < 0) return null
    const colon = skipSpace(text, end)
    if (text.charCodeAt(colon) !== COLON) return null
    try {
      return [JSON.parse(text.slice(at, end)) as string, skipSpace(text, colon + 1)]
    } catch {
      return null
    }
  }
  const ok = key(skipSpace(text, i + 1))
  if (!ok || ok[0] !== 'ok' || text.charCodeAt(ok[1]) !== OPEN_BRACE) return -1
  i = skipSpace(text, ok[1] + 1)
  while (i < limit) {
    const field = key(i)
    if (!field) return -1
    let at = field[1]
    if (field[0] === LIST_KEY) return text.charCodeAt(at) === OPEN_BRACKET ? at : -1
    const c = text.charCodeAt(at)
    if (c === QUOTE) {
      at = stringEnd(text, at, limit)
      if (at < 0) return -1
    } else {
      while (at < limit) {
        const d = text.charCodeAt(at)
        if (d === COMMA || d === CLOSE_BRACE || isSpace(d)) break
        if (d === OPEN_BRACE || d === OPEN_BRACKET || d === QUOTE) return -1
        at++
      }
    }
    at = skipSpace(text, at)
    if (text.charCodeAt(at) !== COMMA) return -1
    i = skipSpace(text, at + 1)
  }
  return -1
}

/** The list's closing bracket when the list is the last field of `ok` and `ok` the last of the reply; -1 otherwise. */
function findListEnd(text: string): number {
  let i = skipSpaceBack(text, text.length - 1)
  if (text.charCodeAt(i) !== CLOSE_BRACE) return -1
  i = skipSpaceBack(text, i - 1)
  if (text.charCodeAt(i) !== CLOSE_BRACE) return -1
  i = skipSpaceBack(text, i - 1)
  return text.charCodeAt(i) === CLOSE_BRACKET ? i : -1
}

/**
 * Start of the `count`-th element from the end of the list that closes at `end`, scanning back
 * no further than `start`; -1 when the list has fewer elements there (or they are not objects or
 * lists).
 */
function findTailStart(text: string, start: number, end: number, count: number): number {
  let depth = 0
  let inString = false
  let found = 0
  for (let i = end - 1; i > start; i--) {
    const c = text.charCodeAt(i)
    if (c === QUOTE) {
      let k = 0
      while (text.charCodeAt(i - 1 - k) === BACKSLASH) k++
      if (k % 2 === 0) inString = !inString
    } else if (inString) {
      continue
    } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
      depth++
    } else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
      depth--
      if (depth === 0 && ++found === count) return i
    }
  }
  return -1
}

function splitLong(text: string, cmd: string, later?: (fn: () => void) => void): unknown {
  const listStart = findListStart(text)
  if (listStart < 0) return null
  const listEnd = findListEnd(text)
  if (listEnd < 0) return null
  const tailStart = findTailStart(text, listStart, listEnd, FIRST_ELEMENTS)
  if (tailStart < 0) return null
  const comma = skipSpaceBack(text, tailStart - 1)
  if (text.charCodeAt(comma) !== COMMA) return null
  let reply: { ok: Record<string, unknown> }
  let tail: unknown[]
  try {
    reply = JSON.parse(text.slice(0, listStart + 1) + text.slice(listEnd))
    tail = JSON.parse('[' + text.slice(tailStart, listEnd) + ']')
  } catch {
    return null
  }
  reply.ok[LIST_KEY] = tail
  laterParts.set(tail, restOf(text, cmd, listStart + 1, comma, tail, later))
  return reply
}

function restOf(text: string, cmd: string, from: number, to: number, tail: unknown[], later?: (fn: () => void) => void): LaterPart {
  let resolve!: (v: unknown[]) => void
  let reject!: (e: unknown) => void
  const done = new Promise<unknown[]>((res, rej) => {
    resolve = res
    reject = rej
  })
  // the rejection is the caller's to see; a caller that never asks must not see it as unhandled
  done.catch(() => {})
  const pieces: unknown[][] = []
  let at = from
  let state: 'running' | 'settled' | 'cancelled' = 'running'

  function settle(fn: () => void) {
    state = 'settled'
    fn()
  }

  /** Parses one slice of about `chars` characters; false once nothing is left. */
  function step(chars: number): boolean {
    let cut = at + chars
    let next = to
    if (cut < to) {
      // the slice ends where an element ends: a closing brace followed by the list's comma
      cut = -1
      for (let b = text.indexOf('}', at + chars); b >= 0 && b < to; b = text.indexOf('}', b + 1)) {
        const c = skipSpace(text, b + 1)
        if (text.charCodeAt(c) === COMMA) {
          cut = b + 1
          next = c + 1
          break
        }
      }
      if (cut < 0) cut = to
    } else {
      cut = to
    }
    if (cut === to) next = to
    let piece: unknown[]
    try {
      piece = JSON.parse('[' + text.slice(at, cut) + ']')
    } catch {
      piece = []
    }
    // between two of the list's commas there is at least one element
    if (piece.length === 0) {
      fromWhole()
      return false
    }
    pieces.push(piece)
    at = next
    if (at < to) return true
    const out: unknown[] = []
    for (const piece of pieces) for (const v of piece) out.push(v)
    settle(() => resolve(out))
    return false
  }

  // A slice that does not read on its own: the whole text decides, as a whole parse would.
  function fromWhole() {
    try {
      const whole = JSON.parse(text) as { ok?: Record<string, unknown> } | null
      const list = whole?.ok?.[LIST_KEY]
      if (Array.isArray(list) && list.length >= tail.length && sameTail(list, tail)) {
        const older = list.slice(0, list.length - tail.length)
        settle(() => resolve(older))
        return
      }
    } catch {
      // unreadable, as below
    }
    settle(() => reject(`unreadable reply to ${cmd}`))
  }

  function run() {
    if (state !== 'running') return
    if (step(SLICE_CHARS)) (later ?? ((fn: () => void) => setTimeout(fn, 0)))(run)
  }
  ;(later ?? afterNextFrame)(run)

  return {
    done,
    settled: () => state === 'settled',
    finish() {
      if (state === 'running') step(Infinity)
    },
    cancel() {
      if (state === 'running') state = 'cancelled'
    },
  }
}

function sameTail(list: unknown[], tail: unknown[]): boolean {
  const offset = list.length - tail.length
  for (let i = 0; i < tail.length; i++) if (JSON.stringify(list[offset + i]) !== JSON.stringify(tail[i])) return false
  return true
}
