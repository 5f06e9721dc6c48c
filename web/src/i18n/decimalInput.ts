/** Drops every whitespace (no-break and narrow no-break spaces included) and turns "," into ".". */
export function normalizeDecimalText(text: string): string {
  return text.replace(/[\s\u00a0\u202f]/g, '').replace(/,/g, '.')
}

function onInput(event: Event): void {
  const el = event.target
  if (!(el instanceof HTMLInputElement) || el.type !== 'text') return
  if (el.getAttribute('inputmode') !== 'decimal') return
  const old = el.value
  const next = normalizeDecimalText(old)
  if (next === old) return
  let caret: number | null = null
  try {
    caret = el.selectionStart
  } catch {
    caret = null
  }
  el.value = next
  if (caret !== null) {
    const p = Math.max(0, caret - (old.length - next.length))
    el.setSelectionRange(p, p)
  }
}

/**
 * Decimal fields accept "1 234,5" as typed and hold "1234.5". The listener runs in the capture
 * phase so the components' own input handlers already see the normalised value.
 */
export function normalizeDecimalInput(target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window): () => void {
  target.addEventListener('input', onInput, true)
  return () => target.removeEventListener('input', onInput, true)
}
