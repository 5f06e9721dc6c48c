import { nextTick, onBeforeUnmount, onMounted, watch, type Ref } from 'vue'

export const INFINITE_SCROLL_MARGIN = '0px 0px 240px 0px'

/**
 * Calls the loader whenever the tail element comes within 240 px of the bottom of its scroll
 * area (the viewport when root is null). `poke` re-creates the observer after the next render;
 * a new observer reports at once, so a loader that ends with `poke` keeps loading while the
 * tail stays in the band.
 */
export function useInfiniteScroll(
  root: Ref<Element | null | undefined> | null,
  sentinel: Ref<Element | null | undefined>,
  loader: () => unknown,
): { poke: () => Promise<void> } {
  let observer: IntersectionObserver | null = null

  function drop(): void {
    observer?.disconnect()
    observer = null
  }

  function setup(): void {
    drop()
    const tail = sentinel.value
    if (!tail || typeof IntersectionObserver === 'undefined') return
    if (root && !root.value) return
    observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) void loader()
      },
      { root: root?.value ?? null, rootMargin: INFINITE_SCROLL_MARGIN },
    )
    observer.observe(tail)
  }

  onMounted(setup)
  watch([() => root?.value, () => sentinel.value], setup)
  onBeforeUnmount(drop)

  return {
    async poke() {
      await nextTick()
      setup()
    },
  }
}
