import type { Quote } from '../stores/market'
import { bareSymbol } from '../format/symbols'

export function priceText(quote: Quote | undefined): string {
  const last = quote?.last
  if (last === null || last === undefined) return '—'
  const decimals = last >= 1000 ? 1 : last >= 1 ? 2 : 5
  return last.toFixed(decimals)
}

export function changeText(quote: Quote | undefined): { text: string; tone: 'up' | 'down' | '' } {
  const pct = quote?.changePct
  if (pct === null || pct === undefined) return { text: '', tone: '' }
  return { text: `${pct >= 0 ? '+' : ''}${pct.toFixed(2)}%`, tone: pct >= 0 ? 'up' : 'down' }
}

export function filterWatchlist(list: string[], query: string): string[] {
  const q = query.trim().toUpperCase()
  if (!q) return list
  return list.filter((s) => bareSymbol(s).toUpperCase().includes(q))
}

export function wrapIndex(index: number, step: number, length: number): number {
  return length === 0 ? 0 : (index + step + length) % length
}
