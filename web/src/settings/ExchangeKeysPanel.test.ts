import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useSessionStore } from '../stores/session'
import type { ExchangeKeysStatus } from '../bridge/tradingRecords'
import ExchangeKeysPanel from './ExchangeKeysPanel.vue'

const fake = new FakeBridge()
let wrapper: VueWrapper | null = null
const NOW = Date.UTC(2026, 11, 15, 12)
const DAY = 86_400_000
beforeEach(() => {
  fake.reset().install()
  chooseLocale('en', false)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  fake.uninstall()
  vi.useRealTimers()
})

const status = (over: Partial<ExchangeKeysStatus> = {}): ExchangeKeysStatus => ({
  configured: true,
  restarting: false,
  api_key_masked: 'Ab***yz',
  agent_valid_until_ms: null,
  agent_rejected: false,
  key_rejected_reason: null,
  key_ip_bound: null,
  key_replace: true,
  margin_isolated: false,
  keys_unreadable: false,
  mode: 'mainnet',
  exchange: 'bybit',
  ...over,
})
const NONE = status({ configured: false, api_key_masked: null, mode: null, exchange: null })

async function mountPanel(s: ExchangeKeysStatus | Error, props: Record<string, unknown> = {}, host = '203.0.113.7') {
  const pinia = createPinia()
  setActivePinia(pinia)
  useSessionStore().status = { logged_in: true, vps_connected: true, vps_host: host, locale: null }
  if (s instanceof Error) fake.reject('daemon_exchange_keys_status', { code: 'transport', message: s.message })
  else fake.reply('daemon_exchange_keys_status', s)
  wrapper = mount(ExchangeKeysPanel, { props: props as never, global: { plugins: [pinia, i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}
const has = (w: VueWrapper, part: string) => w.find(`[data-part=${part}]`).exists()
const barWidth = (w: VueWrapper) => parseFloat((w.get('[data-part=bar]').element as HTMLElement).style.width)
const click = async (w: VueWrapper, sel: string) => {
  await w.get(sel).trigger('click')
  await flushPromises()
}
const confirmRemoval = async () => {
  ;(document.querySelector('.confirm-dialog button.danger') as HTMLButtonElement).click()
  await flushPromises()
}

describe('key validity', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(NOW)
  })

  it.each([
    ['20 days on HyperLiquid', 'hyperliquid', 20 * DAY, false, '20 days', 11.1],
    ['20 days on Bybit', 'bybit', 20 * DAY, false, '20 days', 22.2],
    ['13 days and an hour', 'bybit', 13 * DAY + 3_600_000, true, '14 days', 15.6],
    ['14 days and an hour', 'bybit', 14 * DAY + 3_600_000, false, '15 days', 16.7],
    ['a time already past', 'hyperliquid', -DAY, true, '1 day', 2],
    ['400 days', 'hyperliquid', 400 * DAY, false, '400 days', 100],
  ] as const)('%s', async (_name, exchange, ahead, soon, days, width) => {
    const w = await mountPanel(status({ exchange, agent_valid_until_ms: NOW + ahead }))
    expect(w.get('[data-part=days]').text()).toBe(days)
    expect(w.get('[data-part=days]').attributes('style')).toContain(soon ? 'var(--warn)' : 'var(--success)')
    expect(barWidth(w)).toBeCloseTo(width, 0)
    expect(has(w, 'soon-strip')).toBe(soon)
    expect(has(w, 'expiry')).toBe(soon)
    if (soon) expect(w.get('[data-part=expiry]').text()).toContain(exchange === 'hyperliquid' ? 'new API wallet' : 'new key on Bybit')
  })

  it('a Bybit key refused for its IP list: red, the server IP named, no bar and no IP note', async () => {
    const w = await mountPanel(status({ agent_rejected: true, key_rejected_reason: 'ip', key_ip_bound: false, agent_valid_until_ms: NOW + 30 * DAY }))
    expect(w.get('[data-part=hero]').classes()).toContain('red')
    expect(w.get('[data-part=chip]').text()).toBe('key refused')
    expect(w.get('[data-part=rejection]').text()).toContain('the server’s IP (203.0.113.7) is not on the key’s IP list')
    expect(w.find('[data-part=bar]').exists()).toBe(false)
    expect(has(w, 'ip-note')).toBe(false)
    expect(has(w, 'soon-strip')).toBe(false)
  })

  it.each([
    [true, 'No expiry', 'does not limit its term'],
    [false, '', 'switches it off three months after'],
  ])('a Bybit key with IP binding %s and no term', async (bound, life, note) => {
    const w = await mountPanel(status({ key_ip_bound: bound }), {}, 'vps.example.net')
    expect(w.find('[data-part=bar]').exists()).toBe(false)
    expect(w.get('[data-part=life]').text().includes('No expiry')).toBe(life !== '')
    expect(w.get('[data-part=ip-note]').text()).toContain(note)
    // a host name never appears in a text about IP binding
    expect(w.get('[data-part=ip-note]').text()).not.toContain('example')
  })

  it.each([
    ['bybit', false, false],
    ['bybit', true, true],
    ['hyperliquid', false, true],
  ] as const)('%s with key_replace %s offers replacing: %s', async (exchange, replace, offered) => {
    const w = await mountPanel(status({ exchange, key_replace: replace }))
    expect(w.find('[data-tile=replace]').exists()).toBe(offered)
  })
})

describe('keys of a connection', () => {
  it('connect form: no format check, the keys emptied after success and the address kept', async () => {
    const w = await mountPanel(NONE)
    expect(has(w, 'none')).toBe(true)
    await w.get('[data-field=api-key]').setValue('abcde')
    await w.get('[data-field=api-secret]').setValue('fghij')
    expect(w.get<HTMLButtonElement>('[data-action=connect]').element.disabled).toBe(false)
    fake.reject('daemon_push_exchange_keys', { code: 'key_malformed', message: 'bad key' })
    await click(w, '[data-action=connect]')
    expect(has(w, 'error')).toBe(true)
    expect((w.get('[data-field=api-key]').element as HTMLInputElement).value).toBe('abcde')
    await click(w, '[data-exchange=hyperliquid]')
    await w.get('[data-field=account]').setValue(' 0xwallet ')
    await w.get('[data-field=private-key]').setValue('c'.repeat(64))
    fake.reply('daemon_push_exchange_keys', status({ configured: false, exchange: 'hyperliquid' }))
    await click(w, '[data-action=connect]')
    expect(fake.callsOf('daemon_push_exchange_keys')[1]).toEqual({
      apiKey: 'abcde', apiSecret: 'fghij', privateKey: 'c'.repeat(64), accountAddress: '0xwallet', mode: 'testnet', exchange: 'hyperliquid',
    })
    expect((w.get('[data-field=private-key]').element as HTMLInputElement).value).toBe('')
    expect((w.get('[data-field=account]').element as HTMLInputElement).value).toBe(' 0xwallet ')
    expect(w.get('[data-part=success]').text()).toBe('The exchange is connected.')
    expect(w.emitted('saved')).toHaveLength(1)
  })

  it.each([
    ['mainnet', 'mainnet'],
    ['testnet', 'demo'],
  ])('switching the form from HyperLiquid %s to Bybit gives %s', async (mode, after) => {
    const w = await mountPanel({ ...NONE, exchange: 'hyperliquid', mode })
    await click(w, '[data-exchange=bybit]')
    expect(w.get('.keys-panel__modes .on').attributes('data-mode')).toBe(after)
    expect(has(w, 'switch-warning')).toBe(true)
  })

  it('a failed status read shows the connect form without the grey hero', async () => {
    const w = await mountPanel(new Error('down'))
    expect(has(w, 'error')).toBe(true)
    expect(has(w, 'none')).toBe(false)
    expect(w.find('[data-action=connect]').exists()).toBe(true)
  })

  it('removing the main HyperLiquid keys waits for the restart and reports coins and positions left', async () => {
    vi.useFakeTimers()
    const w = await mountPanel(status({ exchange: 'hyperliquid' }))
    fake.reply('daemon_coins', {
      coins: [
        { connection: 0, symbol: 'BTCUSDC', in_position: true },
        { connection: 0, symbol: 'ETHUSDC', in_position: false },
        { connection: 2, symbol: 'SOLUSDT', in_position: true },
      ],
      not_resumed: [],
    })
    await w.get('[data-tile=remove]').trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    expect(document.querySelector('[data-part=confirm]')?.textContent).toContain('Open positions: 1 — BTCUSDC')
    expect(document.querySelector('[data-part=confirm]')?.textContent).toContain('The running coins (2) will be stopped')
    fake.reply('daemon_exchange_keys_status', NONE)
    ;(document.querySelector('.confirm-dialog button.danger') as HTMLButtonElement).click()
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.callsOf('reset_exchange_keys')).toEqual([{}])
    expect(has(w, 'result')).toBe(false)
    await vi.advanceTimersByTimeAsync(2000)
    await flushPromises()
    const message = 'The exchange is disconnected. Coins stopped: 2. Positions left on the exchange: 1, close them by hand.'
    expect(w.get('[data-part=result]').text()).toBe(message)
    expect(w.emitted('disconnected')).toEqual([[message]])
    expect(w.find('[data-action=connect]').exists()).toBe(true)
  })

  it('the removal does not start when the coins cannot be checked', async () => {
    const w = await mountPanel(status(), { connection: 2 })
    fake.reject('daemon_coins', { code: 'transport', message: 'x' })
    await click(w, '[data-tile=remove]')
    expect(w.get('[data-part=error]').text()).toContain('Could not check for open positions')
    expect(document.querySelector('.confirm-dialog')).toBeNull()
    expect(fake.callsOf('daemon_connection_delete')).toEqual([])
  })

  it('a refused removal closes the confirmation and shows why', async () => {
    const w = await mountPanel(status(), { connection: 2 })
    fake.reply('daemon_coins', { coins: [], not_resumed: [] }).reject('daemon_connection_delete', { code: 'connection_primary', message: 'primary' })
    await click(w, '[data-tile=remove]')
    await confirmRemoval()
    expect(document.querySelector('.confirm-dialog')).toBeNull()
    expect(has(w, 'error')).toBe(true)
    expect(w.emitted('disconnected')).toBeUndefined()
  })

  it('rename: blanks clear the name; the remove tile reads as checking while it saves', async () => {
    const w = await mountPanel(status(), { connection: 1, label: 'Old', renamable: true })
    await click(w, '[data-tile=rename]')
    expect((w.get('[data-box=rename] input').element as HTMLInputElement).value).toBe('Old')
    await w.get('[data-box=rename] input').setValue('   ')
    fake.hold('daemon_connection_rename')
    await w.get('[data-action=save-name]').trigger('click')
    expect(w.get('[data-tile=remove]').text()).toContain('Checking…')
    fake.release('daemon_connection_rename')
    await flushPromises()
    expect(fake.callsOf('daemon_connection_rename')).toEqual([{ id: 1, label: null }])
    expect(w.emitted('renamed')).toHaveLength(1)
    expect(w.find('[data-box=rename]').exists()).toBe(false)
  })

  it('replacing the agent key: checked as typed, emptied after success, the other tiles off meanwhile', async () => {
    const w = await mountPanel(status({ exchange: 'hyperliquid' }), { connection: 1, renamable: true, addTile: true })
    await click(w, '[data-tile=replace]')
    for (const tile of ['rename', 'add', 'remove']) expect(w.get<HTMLButtonElement>(`[data-tile=${tile}]`).element.disabled).toBe(true)
    await w.get('[data-field=private-key]').setValue('0x' + 'd'.repeat(63))
    expect(has(w, 'key-problem')).toBe(true)
    expect(w.get<HTMLButtonElement>('[data-action=replace]').element.disabled).toBe(true)
    await w.get('[data-field=private-key]').setValue('0x' + 'd'.repeat(64))
    fake.reply('daemon_replace_agent_key', status({ exchange: 'hyperliquid' }))
    await click(w, '[data-action=replace]')
    expect(fake.callsOf('daemon_replace_agent_key')).toEqual([{ privateKey: '0x' + 'd'.repeat(64), connection: 1 }])
    expect(w.find('[data-box=replace]').exists()).toBe(false)
    expect(w.get('[data-part=success]').text()).toBe('The key is replaced.')
    await click(w, '[data-tile=replace]')
    expect((w.get('[data-field=private-key]').element as HTMLInputElement).value).toBe('')
  })
})
