export interface LogLineView {
  ts_ms: number
  level: string
  target: string
  message: string
}

export const LOG_LINE_LIMIT = 500
export const COPY_FEEDBACK_MS = 2000
export const LOG_LEVELS = [null, 'WARN', 'ERROR'] as const
export type LogLevel = (typeof LOG_LEVELS)[number]

const RANK: Record<string, number> = { DEBUG: 0, INFO: 1, WARN: 2, ERROR: 3 }
export const levelRank = (level: string): number => RANK[level] ?? 0

export function passesLevel(line: LogLineView, level: LogLevel): boolean {
  return level === null || levelRank(line.level) >= levelRank(level)
}

export function shownLines(lines: LogLineView[], level: LogLevel, search: string): LogLineView[] {
  const needle = search.trim().toLowerCase()
  return lines.filter(
    (l) =>
      passesLevel(l, level) &&
      (!needle || String(l.message).toLowerCase().includes(needle) || String(l.target).toLowerCase().includes(needle)),
  )
}

const pad = (n: number, w = 2) => String(n).padStart(w, '0')

function stamp(ms: number): string {
  const d = new Date(ms)
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
}

/** The shown lines as plain text, oldest first, one line each. */
export function copyTextOf(shown: LogLineView[]): string {
  return [...shown]
    .reverse()
    .map((l) => `${stamp(l.ts_ms)} ${l.level} ${String(l.message).replace(/\s*[\r\n]+\s*/g, ' ')}`)
    .join('\n')
}
