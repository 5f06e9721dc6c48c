/**
 * What a scroll bar that takes no room of its own covers at the edge of its scroller: the
 * desktop's web view lays its bars over the content, 13 px wide while pointed at, and shows one
 * (taking the presses) while its area scrolls.
 */
export const OVERLAID_BAR = 14

let noRoom: boolean | null = null
/** Whether this web view's scroll bars are laid over the content, measured once. */
export function barsTakeNoRoom(): boolean {
  if (noRoom === null) {
    const probe = document.createElement('div')
    probe.style.cssText = 'position:absolute;top:-200px;width:100px;height:100px;overflow:scroll;visibility:hidden'
    document.body.appendChild(probe)
    noRoom = probe.offsetWidth - probe.clientWidth === 0
    probe.remove()
  }
  return noRoom
}
