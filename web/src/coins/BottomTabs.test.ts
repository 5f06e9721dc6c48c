import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { mount, flushPromises, type VueWrapper } from '@vue/test-utils'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useMarketStore } from '../stores/market'
import { useReportStore } from '../report/reportStore'
import { defineComponent, h } from 'vue'
import BottomTabs from './BottomTabs.vue'
import { PANEL_DIALOGS } from './tabBodies'

// The panel's flows that cross its parts: the shared preset slot, the share link, the archive,
// the settings sheet and the export.
const config = (symbol: string, extra = {}) => ({ symbol, interval: '15', margin: 500, leverage: 2, exit_mode: 'fixed', tp_pct: 1.5, orders: 4, coverage_pct: 8, multiplier_pct: 0, grid_shape: 'power', power_coef: 1, ...extra })
const coin = (symbol: string, extra = {}) => ({
  symbol,
  connection: 0,
  state: 'running',
  in_position: true,
  qty: 1,
  avg_entry: 10,
  tp_price: null,
  tp_error: null,
  grid_total: 0,
  grid_filled: 0,
  grid_unplaced: 0,
  reinvested: 7,
  realized_pnl: 0,
  pending_config: null,
  config: config(symbol),
  ...extra,
})
const archived = (id: number, symbol: string) => ({ id, connection: 0, symbol, config: config(symbol), started_at_ms: 0, stopped_at_ms: Date.UTC(2026, 0, 2, 3, 4), stop_kind: 'kept', realized_pnl: 1 })

let fake: FakeBridge
let wrapper: VueWrapper | null = null
beforeEach(() => {
  setActivePinia(createPinia())
  chooseLocale('ru', false)
  localStorage.clear()
  fake = new FakeBridge().install()
  fake.reply('daemon_trades', { trades: [], has_more: false }).reply('daemon_archive', { coins: [] }).reply('daemon_coins', { coins: [], not_resumed: [] })
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  fake.uninstall()
})

async function panel() {
  useMarketStore().symbol = 'BTCUSDT'
  wrapper = mount(BottomTabs, { global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}
const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel)
async function click(sel: string) {
  const el = q(sel)
  if (!el) throw new Error(`no ${sel}`)
  ;(el as HTMLElement).click()
  await flushPromises()
}

describe('bottom panel', () => {
  it('edits from the waiting configuration, and the next new coin does not inherit it', async () => {
    fake.reply('daemon_coins', { coins: [coin('SOLUSDT', { pending_config: config('SOLUSDT', { tp_pct: 4 }) })], not_resumed: [] })
    await panel()
    await click('tr[data-symbol="SOLUSDT"] [data-action="settings"]')
    expect(q('[data-sheet="settings"]')?.textContent).toContain('Ждут применения')
    await click('[data-sheet="settings"] [data-action="edit"]')
    expect(q<HTMLInputElement>('.sd [data-field="symbol"]')?.value).toBe('SOLUSDT')
    expect(q<HTMLInputElement>('.sd [data-field="tp_pct"]')?.value).toBe('4')
    expect(q<HTMLInputElement>('.sd [data-field="margin"]')?.value).toBe('500')
    expect(q('.sd')?.textContent).toContain('Накоплено реинвестицией: 7.00')
    await click('.sd .sd__x')
    await click('[data-action="start"]')
    expect(q<HTMLInputElement>('.sd [data-field="symbol"]')?.value).toBe('BTCUSDT')
    expect(q<HTMLInputElement>('.sd [data-field="tp_pct"]')?.value).toBe('1')
  })

  it('saves an edit with reconfigure and clears the slot after a start', async () => {
    fake.reply('daemon_coins', { coins: [coin('SOLUSDT')], not_resumed: [] }).reply('daemon_coin_reconfigure', { coins: [], not_resumed: [] })
    await panel()
    await click('tr[data-symbol="SOLUSDT"] [data-action="settings"]')
    await click('[data-action="edit"]')
    await click('.sd [data-action="submit"]')
    expect(fake.callsOf('daemon_coin_reconfigure').map((a) => [a.symbol, (a.config as { margin: number }).margin])).toEqual([['SOLUSDT', 500]])
    expect(q('.sd')).toBeNull()
    await click('[data-action="start"]')
    expect(q<HTMLInputElement>('.sd [data-field="symbol"]')?.value).toBe('BTCUSDT')
  })

  it('a refused drop of the waiting settings refreshes the coins and then shows the refusal in the sheet', async () => {
    fake.reply('daemon_coins', { coins: [coin('SOLUSDT', { pending_config: config('SOLUSDT') })], not_resumed: [] })
    fake.reject('daemon_coin_drop_pending', { code: 'transport', message: 'нет связи (y)', params: { detail: 'y' } })
    await panel()
    await click('tr[data-symbol="SOLUSDT"] [data-action="settings"]')
    const before = fake.callsOf('daemon_coins').length
    await click('[data-action="drop-pending"]')
    expect(fake.callsOf('daemon_coins').length).toBe(before + 1)
    expect(q('[data-sheet="settings"] [role="alert"]')?.textContent).toContain('(y)')
  })

  it('the drop needs daemon 1.2.1; an unknown version allows it', async () => {
    fake.reply('daemon_coins', { coins: [coin('SOLUSDT', { pending_config: config('SOLUSDT') })], not_resumed: [] })
    await panel()
    useMarketStore().daemonVersion = '1.2.0'
    await click('tr[data-symbol="SOLUSDT"] [data-action="settings"]')
    const drop = () => q<HTMLButtonElement>('[data-action="drop-pending"]')
    expect([drop()?.disabled, drop()?.textContent?.trim()]).toEqual([true, 'Обновите сервер, чтобы отменить'])
    useMarketStore().daemonVersion = ''
    await flushPromises()
    expect(drop()?.disabled).toBe(false)
  })

  it('a share link opens the import dialog with its code whatever tab shows, and the shared setting as a report', async () => {
    fake.reply('share_link_take', null)
    await panel()
    expect(fake.callsOf('share_link_take')).toHaveLength(1)
    await wrapper!.find('[data-tab-id="trades"]').trigger('click')
    const report = useReportStore()
    const opened: unknown[] = []
    report.openFromShare = async (s) => void opened.push(s)
    const setting = { code: 'ABCDE12345', strategy_id: 'rsi_mr', symbol: 'LINKUSDT', timeframe: '60m', params: {} }
    fake.hold('share_open').reply('share_open', setting).reply('share_link_take', 'ABCDE12345')
    fake.emit('share-link', null)
    await flushPromises()
    expect(q<HTMLInputElement>('[data-field="share-code"]')?.value).toBe('ABCDE12345')
    // The same code once more while its dialog is still busy is not sent again.
    fake.emit('share-link', null)
    await flushPromises()
    fake.release('share_open')
    await flushPromises()
    expect(fake.callsOf('share_open')).toEqual([{ code: 'ABCDE12345' }])
    expect(opened).toEqual([setting])
    expect(q('[data-field="share-code"]')).toBeNull()
  })

  it('archive: the flag is stored, removal takes two taps on the same entry', async () => {
    fake.reply('daemon_archive', { coins: [archived(1, 'AAAUSDT'), archived(2, 'BBBUSDT')] }).reply('daemon_archive_delete', { coins: [archived(1, 'AAAUSDT')] })
    await panel()
    expect(q('tr[data-archive="1"]')).toBeNull()
    await click('[data-action="archive"]')
    expect(localStorage.getItem('archive:open')).toBe('1')
    expect(q('tr[data-archive="1"]')?.textContent).toContain('позиция оставлена')
    await click('tr[data-archive="1"] [data-action="forget"]')
    await click('tr[data-archive="2"] [data-action="forget"]')
    expect(fake.callsOf('daemon_archive_delete')).toEqual([])
    expect(q('tr[data-archive="1"] [data-action="forget"]')?.textContent).not.toContain('Убрать?')
    await click('tr[data-archive="2"] [data-action="forget"]')
    expect(fake.callsOf('daemon_archive_delete')).toEqual([{ id: 2, connection: 0 }])
    expect(q('tr[data-archive="2"]')).toBeNull()
  })

  it('restarting an archived coin opens a new-coin dialog on its symbol with the budget to type', async () => {
    fake.reply('daemon_archive', { coins: [archived(1, 'AAAUSDT')] })
    localStorage.setItem('archive:open', '1')
    await panel()
    await click('tr[data-archive="1"] [data-action="restart"]')
    expect(q<HTMLInputElement>('.sd [data-field="symbol"]')?.value).toBe('AAAUSDT')
    expect(q<HTMLInputElement>('.sd [data-field="margin"]')?.value).toBe('0')
    expect(q('.sd')?.textContent).toContain('Укажите бюджет')
  })

  it('exports the filtered journal through export_csv; a refused write goes to the panel line', async () => {
    const row = { id: 1, connection: 0, symbol: 'BTCUSDT', ts_ms: Date.UTC(2024, 4, 1), kind: 'entry', qty: 1, price: 2, fee: 1e-7, pnl: null, cycle_id: 5, side: 'long' }
    fake.reply('daemon_trades', { trades: [row], has_more: false })
    await panel()
    await wrapper!.find('[data-tab-id="trades"]').trigger('click')
    await flushPromises()
    fake.reply('export_csv', '/home/u/Downloads/zorvan-trades.csv')
    await click('[data-action="export"]')
    const [args] = fake.callsOf('export_csv')
    expect(args).toEqual({ name: 'zorvan-trades', content: 'time,symbol,kind,qty,price,fee,pnl,cycle_id\n2024-05-01T00:00:00.000Z,BTCUSDT,entry,1,2,0.0000001,,5' })
    expect(q('[data-line="saved"]')?.textContent).toBe('Сохранено: /home/u/Downloads/zorvan-trades.csv')
    fake.reject('export_csv', { code: 'file_write_failed', message: 'x', params: { detail: 'диск полон' } })
    await click('[data-action="export"]')
    expect(q('[data-line="saved"]')).toBeNull()
    expect([...document.querySelectorAll('.btabs__alarm')].map((p) => p.textContent).at(-1)).toContain('не удалось записать файл: диск полон')
  })

  describe('stop flow', () => {
    // The stop dialog comes from another area; a stand-in with its props and events is enough.
    const StopStandIn = defineComponent({
      props: ['symbol', 'busy', 'inPosition', 'partial', 'partBusy'],
      emits: ['stop', 'close-part', 'close'],
      setup(props, { emit }) {
        return () =>
          h('div', { 'data-dialog': 'stop', 'data-partial': String(props.partial), 'data-in-position': String(props.inPosition) }, [
            h('button', { 'data-kind': 'market', onClick: () => emit('stop', 'market') }),
            h('button', { 'data-part': '', onClick: () => emit('close-part', 25) }),
          ])
      },
    })
    beforeEach(() => {
      PANEL_DIALOGS.stopCoin = StopStandIn
    })
    afterEach(() => {
      delete PANEL_DIALOGS.stopCoin
    })

    it('stops with the chosen kind, merges the reply, reloads the archive and closes', async () => {
      fake.reply('daemon_coins', { coins: [coin('SOLUSDT', { config: config('SOLUSDT', { strategy: 'kestravel' }) })], not_resumed: [] })
      fake.reply('daemon_coin_stop', { coins: [], not_resumed: [] })
      await panel()
      await click('tr[data-symbol="SOLUSDT"] [data-action="stop"]')
      expect([q('[data-dialog="stop"]')?.getAttribute('data-partial'), q('[data-dialog="stop"]')?.getAttribute('data-in-position')]).toEqual(['true', 'true'])
      const archiveReads = fake.callsOf('daemon_archive').length
      await click('[data-kind="market"]')
      expect(fake.callsOf('daemon_coin_stop')).toEqual([{ symbol: 'SOLUSDT', kind: 'market', connection: 0 }])
      expect(fake.callsOf('daemon_archive').length).toBe(archiveReads + 1)
      expect(q('[data-dialog="stop"]')).toBeNull()
      expect(q('tr[data-symbol="SOLUSDT"]')).toBeNull()
    })

    it('a partial close keeps the dialog on success; a refusal closes it and shows the message', async () => {
      fake.reply('daemon_coins', { coins: [coin('SOLUSDT')], not_resumed: [] }).reply('daemon_coin_close_part', null)
      await panel()
      await click('tr[data-symbol="SOLUSDT"] [data-action="stop"]')
      await click('[data-part]')
      expect(fake.callsOf('daemon_coin_close_part')).toEqual([{ symbol: 'SOLUSDT', percent: 25, connection: 0 }])
      expect(q('[data-dialog="stop"]')).not.toBeNull()
      fake.reject('daemon_coin_close_part', { code: 'transport', message: 'нет связи (z)', params: { detail: 'z' } })
      await click('[data-part]')
      expect(q('[data-dialog="stop"]')).toBeNull()
      expect([...document.querySelectorAll('.btabs__alarm')].map((p) => p.textContent).at(-1)).toContain('(z)')
    })
  })
})
