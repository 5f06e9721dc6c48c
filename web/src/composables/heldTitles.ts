// The web view draws an element's `title` as its own tooltip, beside the pointer, after a pause;
// it reads the title again each time the pointer moves. A popup control pressed under the pointer
// would keep that tooltip over the popup it opened (a calendar under its button, a menu under its
// chip). So from the press on, such a control's title is held: its text is put aside and the
// attribute left empty, which the web view takes as no tooltip at all, not even an enclosing
// element's. The title comes back once the pointer has left the element and the popup has closed
// (`aria-expanded` no longer "true"). Any other control keeps its title through the press: a
// switch whose press changes the title shows the new text at once.

interface Held {
  title: string
  // The accessible name the title gave, kept on the element while the title is away.
  label: string | null
  // Whether the pointer is on the element.
  inside: boolean
  // The control whose popup the press opens: the element itself, or the control inside it.
  control: Element
  observer: MutationObserver
}

const held = new Map<Element, Held>()

function hold(el: Element, control: Element): void {
  const title = el.getAttribute('title')
  if (!title || held.has(el)) return
  const entry: Held = { title, label: null, inside: true, control, observer: new MutationObserver(() => changed(el)) }
  held.set(el, entry)
  if (!el.hasAttribute('aria-label') && !el.hasAttribute('aria-labelledby')) {
    entry.label = title
    el.setAttribute('aria-label', title)
  }
  el.setAttribute('title', '')
  entry.observer.observe(el, { attributes: true, attributeFilter: ['title', 'aria-expanded'] })
  if (control !== el) entry.observer.observe(control, { attributes: true, attributeFilter: ['aria-expanded'] })
}

/** The page changed the element while its title was held: a new text is held in turn. */
function changed(el: Element): void {
  const entry = held.get(el)
  if (!entry) return
  const now = el.getAttribute('title')
  if (now === null) {
    // The page took the title away itself: nothing is left to give back.
    entry.title = ''
  } else if (now !== '') {
    entry.title = now
    if (entry.label !== null) {
      entry.label = now
      el.setAttribute('aria-label', now)
    }
    el.setAttribute('title', '')
  }
  if (!entry.inside) settle(el)
}

/** Gives the title back, unless the popup the element opened is still open. */
function settle(el: Element): void {
  const entry = held.get(el)
  if (!entry || (el.isConnected && entry.control.getAttribute('aria-expanded') === 'true')) return
  entry.observer.disconnect()
  held.delete(el)
  if (el.getAttribute('title') === '') {
    if (entry.title) el.setAttribute('title', entry.title)
    else el.removeAttribute('title')
  }
  if (entry.label !== null && el.getAttribute('aria-label') === entry.label) el.removeAttribute('aria-label')
}

const POPUP_CONTROL = '[aria-expanded], [aria-haspopup]:not([aria-haspopup="false"])'

/**
 * The popup control that a press on `target` opens, when its titled element is that control or
 * holds it; none when the press refuses (a disabled control, whose title says why) or closes a
 * popup that is open.
 */
function popupOpenedBy(target: Element, titled: Element): Element | null {
  const control = target.closest(POPUP_CONTROL)
  const own = control && titled.contains(control) ? control : titled.matches(POPUP_CONTROL) ? titled : null
  if (!own || own.matches(':disabled, [aria-disabled="true"]')) return null
  return own.getAttribute('aria-expanded') === 'true' ? null : own
}

function onPointerDown(e: PointerEvent): void {
  const el = e.target instanceof Element ? e.target.closest('[title]') : null
  const control = el ? popupOpenedBy(e.target as Element, el) : null
  if (el && control) hold(el, control)
}

function onPointerOver(e: PointerEvent): void {
  const at = e.target instanceof Node ? e.target : null
  for (const [el, entry] of held) if (at && el.contains(at)) entry.inside = true
}

function onPointerOut(e: PointerEvent): void {
  const to = e.relatedTarget instanceof Node ? e.relatedTarget : null
  for (const [el, entry] of [...held]) {
    if (el.isConnected && to && el.contains(to)) continue
    entry.inside = false
    settle(el)
  }
}

/** Holds the titles of pressed elements on the page from now on; gives back a function that stops. */
export function holdTitlesWhilePressed(target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window): () => void {
  target.addEventListener('pointerdown', onPointerDown, true)
  target.addEventListener('pointerover', onPointerOver, true)
  target.addEventListener('pointerout', onPointerOut, true)
  return () => {
    target.removeEventListener('pointerdown', onPointerDown, true)
    target.removeEventListener('pointerover', onPointerOver, true)
    target.removeEventListener('pointerout', onPointerOut, true)
    for (const el of [...held.keys()]) {
      held.get(el)!.observer.disconnect()
      held.delete(el)
    }
  }
}
