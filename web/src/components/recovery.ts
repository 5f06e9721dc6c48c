/** The query mark the native side puts on the page it loads after the page's process went down. */
export const RECOVERED_MARK = 'after'
export const RECOVERED_VALUE = 'page-crash'

/**
 * Whether this page was loaded after its process went down; the mark is taken off the address
 * (leaving the rest as it was), so it counts for this load only.
 */
export function pageRecovered(w: Pick<Window, 'location' | 'history'>): boolean {
  const url = new URL(w.location.href)
  if (url.searchParams.get(RECOVERED_MARK) !== RECOVERED_VALUE) return false
  url.searchParams.delete(RECOVERED_MARK)
  w.history.replaceState(w.history.state, '', url.pathname + url.search + url.hash)
  return true
}
