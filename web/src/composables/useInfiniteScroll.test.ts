import { describe, it, expect, vi, afterEach } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { useInfiniteScroll } from './useInfiniteScroll'

class FakeObserver {
  static all: FakeObserver[] = []
  observed: Element[] = []
  disconnected = false
  constructor(
    public callback: (entries: Array<{ isIntersecting: boolean }>) => void,
    public options: IntersectionObserverInit,
  ) {
    FakeObserver.all.push(this)
  }
  observe(el: Element) {
    this.observed.push(el)
  }
  disconnect() {
    this.disconnected = true
  }
  fire(isIntersecting: boolean) {
    this.callback([{ isIntersecting }])
  }
}

afterEach(() => {
  vi.unstubAllGlobals()
  FakeObserver.all = []
})

function harness(withRoot: boolean, rootFilled = true) {
  const loader = vi.fn()
  let api!: { poke: () => Promise<void> }
  const rootRef = ref<HTMLElement | null>(null)
  const showRoot = ref(rootFilled)
  const Comp = defineComponent({
    setup() {
      const tail = ref<HTMLElement | null>(null)
      api = useInfiniteScroll(withRoot ? rootRef : null, tail, loader)
      return () =>
        h('div', [showRoot.value ? h('div', { ref: rootRef, class: 'root' }) : null, h('div', { ref: tail, class: 'tail' })])
    },
  })
  const wrapper = mount(Comp)
  return { wrapper, loader, api: () => api, showRoot }
}

describe('useInfiniteScroll', () => {
  it('observes the tail with a 240 px bottom margin and loads while it intersects', async () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver)
    const { wrapper, loader, api } = harness(false)
    await nextTick()
    const obs = FakeObserver.all.at(-1)!
    expect(obs.options).toEqual({ root: null, rootMargin: '0px 0px 240px 0px' })
    expect(obs.observed[0].className).toBe('tail')
    obs.fire(false)
    expect(loader).not.toHaveBeenCalled()
    obs.fire(true)
    expect(loader).toHaveBeenCalledOnce()
    const before = FakeObserver.all.length
    await api().poke()
    expect(FakeObserver.all.length).toBe(before + 1)
    expect(obs.disconnected).toBe(true)
    wrapper.unmount()
    expect(FakeObserver.all.at(-1)!.disconnected).toBe(true)
  })
  it('waits for an empty root reference to be filled', async () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver)
    const { showRoot } = harness(true, false)
    await nextTick()
    expect(FakeObserver.all.filter((o) => !o.disconnected)).toHaveLength(0)
    showRoot.value = true
    await nextTick()
    await nextTick()
    const live = FakeObserver.all.filter((o) => !o.disconnected)
    expect(live).toHaveLength(1)
    expect((live[0].options.root as Element).className).toBe('root')
  })
  it('does nothing without intersection observers', async () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    const { loader, api } = harness(false)
    await api().poke()
    expect(loader).not.toHaveBeenCalled()
  })
})
