import { nextTick, type Directive } from 'vue'

/**
 * The text of a numeric field. A field holds a number when its text reads as one, so "2." and
 * "0.0" hold 2 and 0 while the user is still typing; binding the field's value to what it holds
 * would write "2" back at the next render (a count or preview reply arriving between two keys)
 * and turn 2.5 into 25. With `v-field-text="held value"` the text the user typed stays the text:
 * the field is written only when its value changes by other means (reset, seed, preset, a clamp
 * on leaving the field, a row of a list taking another item's place).
 */

// Fields whose latest render came from the user's own typing into them.
const typing = new WeakSet<HTMLInputElement>()

const textOf = (v: unknown): string => (v === null || v === undefined ? '' : String(v))

function onInput(e: Event): void {
  const el = e.currentTarget as HTMLInputElement
  typing.add(el)
  // The component's own input handler ran before this one, so a render it caused is already
  // queued; the mark lasts until that render is done, and no longer.
  void nextTick(() => typing.delete(el))
}

export const vFieldText: Directive<HTMLInputElement, unknown> = {
  beforeMount(el, { value }) {
    el.value = textOf(value)
    el.addEventListener('input', onInput)
  },
  updated(el, { value, oldValue }) {
    if (typing.has(el) || Object.is(value, oldValue)) return
    el.value = textOf(value)
  },
  beforeUnmount(el) {
    el.removeEventListener('input', onInput)
    typing.delete(el)
  },
}
