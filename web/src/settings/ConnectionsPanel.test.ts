import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useMarketStore } from '../stores/market'
import type { ConnectionView } from '../bridge/records'
import type { ExchangeKeysStatus } from '../bridge/tradingRecords'
import ConnectionsPanel from './ConnectionsPanel.vue'
import ConnectionWizard from './ConnectionWizard.vue'

const fake = new FakeBridge()
let wrapper: VueWrapper | null = null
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

const conn = (id: number, over: Partial<ConnectionView> = {}): ConnectionView => ({
  id,
  exchange: 'bybit',
  mode: 'mainnet',
  account: String(100000 + id),
  label: null,
  primary: id === 0,
  quote_asset: 'USDT',
  ...over,
})
const status = (over: Partial<ExchangeKeysStatus> = {}): ExchangeKeysStatus => ({
  configured: true,
  restarting: false,
  api_key_masked: 'Ab***yz',
  agent_valid_until_ms: null,
  agent_rejected: false,
  key_rejected_reason: null,
  key_ip_bound: true,
  key_replace: true,
  margin_isolated: false,
  keys_unreadable: false,
  mode: 'mainnet',
  exchange: 'bybit',
  ...over,
})
const FRESH = status({ configured: false, api_key_masked: null, key_ip_bound: null, mode: null })

async function mountIt(component: unknown, props: Record<string, unknown> = {}, daemonVersion = '1.6.1') {
  const pinia = createPinia()
  setActivePinia(pinia)
  useMarketStore().daemonVersion = daemonVersion
  wrapper = mount(component as never, { props: props as never, global: { plugins: [pinia, i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}
async function typeInto(w: VueWrapper, field: string, value: string) {
  await w.get(`[data-field=${field}]`).setValue(value)
}
async function next(w: VueWrapper) {
  await w.get('[data-action=next]').trigger('click')
  await flushPromises()
}
const currentStep = (w: VueWrapper) => w.find('.wizard__steps .current').attributes('data-step')

describe('connections panel', () => {
  it('a fresh server opens the wizard for the main keys: no way back, the keys pushed, the name set after', async () => {
    fake.reply('daemon_connections', { connections: [] }).reply('daemon_exchange_keys_status', FRESH).reply('daemon_push_exchange_keys', status())
    const w = await mountIt(ConnectionsPanel)
    expect(fake.callsOf('daemon_exchange_keys_status')).toEqual([{ connection: 0 }])
    expect(w.find('.wizard').exists()).toBe(true)
    expect(w.find('.wizard__crumbs').exists()).toBe(false)
    expect(w.find('[data-action=back]').exists()).toBe(false)
    await next(w)
    await next(w)
    expect(w.get<HTMLButtonElement>('[data-action=next]').element.disabled).toBe(true)
    await typeInto(w, 'api-key', ' AbCd1234 ')
    await typeInto(w, 'api-secret', 'SeCrEt5678')
    await next(w)
    await typeInto(w, 'name', '  Main ')
    await next(w)
    expect(fake.callsOf('daemon_connection_add')).toEqual([])
    expect(fake.callsOf('daemon_push_exchange_keys')).toEqual([
      { apiKey: 'AbCd1234', apiSecret: 'SeCrEt5678', privateKey: '', accountAddress: '', mode: 'mainnet', exchange: 'bybit' },
    ])
    expect(fake.callsOf('daemon_connection_rename')).toEqual([{ id: 0, label: 'Main' }])
    expect(w.get('[data-part=done]').text()).toContain('Connection “Main” added')
    expect(w.emitted('saved')).toHaveLength(1)
  })

  it('unreadable main keys are not missing keys: the keys panel shows instead of the wizard', async () => {
    fake.reply('daemon_connections', { connections: [conn(0)] }).reply('daemon_exchange_keys_status', { ...FRESH, keys_unreadable: true })
    const w = await mountIt(ConnectionsPanel)
    expect(w.find('.wizard').exists()).toBe(false)
    expect(w.find('[data-part=keys-unreadable]').exists()).toBe(true)
  })

  it('three connections block adding, also when opened to add; every card shows its state', async () => {
    fake
      .reply('daemon_connections', { connections: [conn(0), conn(1, { label: 'Swing', mode: 'demo' }), conn(2, { exchange: 'hyperliquid', account: '0x12ab34cd56ef7890ab' })] })
      .answer('daemon_exchange_keys_status', ({ connection }) => {
        if (connection === 1) return status({ agent_rejected: true })
        if (connection === 2) throw { code: 'transport', message: 'x' }
        return status()
      })
    const w = await mountIt(ConnectionsPanel, { startAdd: true })
    expect(w.find('.wizard').exists()).toBe(false)
    const add = w.get<HTMLButtonElement>('[data-action=add]')
    expect(add.element.disabled).toBe(true)
    expect(w.get('[data-part=add-block]').text()).toBe('The server runs at most 3 connections')
    expect(w.get('[data-part=count]').text()).toBe('3 of 3')
    const chips = w.findAll('[data-part=chip]').map((c) => c.text())
    expect(chips).toEqual(['connected', 'key refused', '—'])
    expect(w.get('[data-connection="1"]').text()).toContain('Bybit · Demo account · UID 100001')
    expect(w.get('[data-connection="2"]').text()).toContain('0x12ab…90ab')
  })

  it.each([
    ['1.3.9', 'Update the server to add a connection', false],
    ['', '', true],
    ['1.4', '', true],
  ])('daemon %j: add block %j, rename offered %s', async (version, block, rename) => {
    fake.reply('daemon_connections', { connections: [conn(0)] }).reply('daemon_exchange_keys_status', status())
    const w = await mountIt(ConnectionsPanel, {}, version)
    const tile = w.get<HTMLButtonElement>('[data-tile=add]')
    expect(tile.element.disabled).toBe(!!block)
    if (block) expect(tile.text()).toContain(block)
    expect(w.find('[data-tile=rename]').exists()).toBe(rename)
  })

  it('a failed list read falls back on the terminal list, silently', async () => {
    const pinia = createPinia()
    setActivePinia(pinia)
    useMarketStore().connections = [conn(0), conn(4, { label: 'Alt' })]
    fake.reject('daemon_connections', { code: 'transport', message: 'x' }).reply('daemon_exchange_keys_status', status())
    wrapper = mount(ConnectionsPanel, { global: { plugins: [pinia, i18n] } })
    await flushPromises()
    expect(wrapper.findAll('.connections-panel__card')).toHaveLength(2)
    expect(fake.callsOf('daemon_exchange_keys_status')).toEqual([{ connection: 0 }, { connection: 4 }])
    expect(wrapper.find('.error-box').exists()).toBe(false)
  })

  it('adds a connection and switches to it, teaching the terminal a connection it did not know', async () => {
    const before = [conn(0), conn(1)]
    fake
      .reply('daemon_connections', { connections: before })
      .reply('daemon_exchange_keys_status', status())
      .reply('daemon_connection_add', { connections: [...before, conn(7, { exchange: 'hyperliquid', label: 'HL' })] })
    const w = await mountIt(ConnectionsPanel, { startAdd: true })
    expect(w.find('.wizard__crumbs').exists()).toBe(true)
    await w.get('[data-exchange=hyperliquid]').trigger('click')
    await next(w)
    await next(w)
    await typeInto(w, 'account', '0xabc')
    await typeInto(w, 'private-key', 'f'.repeat(64))
    await next(w)
    await typeInto(w, 'name', 'HL')
    fake.reply('daemon_connections', { connections: [...before, conn(7, { exchange: 'hyperliquid', label: 'HL' })] })
    await next(w)
    expect(fake.callsOf('daemon_connection_add')).toEqual([
      { keys: { api_key: '', api_secret: '', private_key: 'f'.repeat(64), account_address: '0xabc', mode: 'mainnet', exchange: 'hyperliquid' }, label: 'HL' },
    ])
    await w.get('[data-action=switch]').trigger('click')
    await flushPromises()
    const market = useMarketStore()
    expect(market.connection).toBe(7)
    expect(market.connections.map((c) => c.id)).toEqual([0, 1, 7])
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('after removing one of two connections the other shows; the notice waits for the list', async () => {
    fake
      .reply('daemon_connections', { connections: [conn(0), conn(3, { label: 'Second' })] })
      .reply('daemon_exchange_keys_status', status())
      .reply('daemon_coins', { coins: [{ connection: 3, symbol: 'ETHUSDT', in_position: false }], not_resumed: [] })
    const w = await mountIt(ConnectionsPanel)
    await w.get('[data-connection="3"]').trigger('click')
    await flushPromises()
    await w.get('[data-tile=remove]').trigger('click')
    await flushPromises()
    expect(document.body.textContent).toContain('Remove the connection?')
    fake.reply('daemon_connections', { connections: [conn(0)] }).reply('daemon_connection_delete', { connections: [conn(0)] })
    ;(document.querySelector('.confirm-dialog button.danger') as HTMLButtonElement).click()
    await flushPromises()
    expect(fake.callsOf('daemon_connection_delete')).toEqual([{ id: 3 }])
    expect(w.emitted('disconnected')).toHaveLength(1)
    expect(w.find('.keys-panel').exists()).toBe(true)
    expect(w.find('[data-action=back]').exists()).toBe(false)
    expect(w.find('[data-part=notice]').exists()).toBe(false)
  })
})

describe('connection wizard', () => {
  const mountWizard = (props: Record<string, unknown> = {}) => mountIt(ConnectionWizard, { cancellable: true, crumbs: true, showSwitch: true, ...props })

  it('changing the exchange empties the typed keys and keeps or resets the mode', async () => {
    const w = await mountWizard()
    await next(w)
    await w.get('[data-mode=demo]').trigger('click')
    await next(w)
    await typeInto(w, 'api-key', 'AbCd1234')
    await w.get('[data-step=exchange] button').trigger('click')
    await w.get('[data-exchange=hyperliquid]').trigger('click')
    await next(w)
    expect(w.get('[data-mode=mainnet]').attributes('aria-checked')).toBe('true')
    await w.get('[data-step=exchange] button').trigger('click')
    await w.get('[data-exchange=bybit]').trigger('click')
    await next(w)
    expect(w.get('[data-mode=mainnet]').attributes('aria-checked')).toBe('true')
    await next(w)
    expect((w.get('[data-field=api-key]').element as HTMLInputElement).value).toBe('')
  })

  it('shows the format problem and keeps Next off until the keys are whole', async () => {
    const w = await mountWizard()
    await w.get('[data-exchange=hyperliquid]').trigger('click')
    await next(w)
    await next(w)
    await typeInto(w, 'account', '0xabc')
    await typeInto(w, 'private-key', '0X' + 'a'.repeat(64))
    expect(w.get('[data-part=key-problem]').text()).toContain('0x followed by 64 hex characters')
    expect(w.get<HTMLButtonElement>('[data-action=next]').element.disabled).toBe(true)
    await typeInto(w, 'private-key', '0x' + 'a'.repeat(64))
    expect(w.find('[data-part=key-problem]').exists()).toBe(false)
    expect(w.get<HTMLButtonElement>('[data-action=next]').element.disabled).toBe(false)
  })

  it('a key refusal goes back to the keys with them still typed; another refusal stays on the name', async () => {
    fake.reject('daemon_connection_add', { code: 'bybit_key_no_trade', message: 'no trade right' })
    const w = await mountWizard()
    await next(w)
    await next(w)
    await typeInto(w, 'api-key', 'AbCd1234')
    await typeInto(w, 'api-secret', 'SeCrEt5678')
    await next(w)
    await next(w)
    expect(currentStep(w)).toBe('keys')
    expect((w.get('[data-field=api-key]').element as HTMLInputElement).value).toBe('AbCd1234')
    expect(w.find('[data-part=error]').exists()).toBe(true)
    fake.reject('daemon_connection_add', { code: 'connection_limit', message: 'limit', params: { max: 3 } })
    await next(w)
    await next(w)
    expect(currentStep(w)).toBe('name')
  })

  it('a blank name sends no label; without a new id in the reply only Done is offered', async () => {
    fake.reply('daemon_connection_add', { connections: [conn(0)] })
    const w = await mountWizard({ connections: [conn(0)] })
    await next(w)
    await next(w)
    await typeInto(w, 'api-key', 'AbCd1234')
    await typeInto(w, 'api-secret', 'SeCrEt5678')
    await next(w)
    await typeInto(w, 'name', '   ')
    await next(w)
    expect(fake.callsOf('daemon_connection_add')[0].label).toBeNull()
    expect(w.get('[data-part=done]').text()).toContain('Connection “Bybit” added')
    expect(w.find('[data-action=switch]').exists()).toBe(false)
    await w.get('[data-action=done]').trigger('click')
    expect(w.emitted('finished')).toEqual([[null]])
  })

  it('main keys for another exchange warn of the restart and wait for the daemon', async () => {
    vi.useFakeTimers()
    fake.reply('daemon_push_exchange_keys', status({ restarting: true, exchange: 'hyperliquid' })).reject('daemon_exchange_keys_status', { code: 'transport', message: 'x' })
    const w = await mountWizard({ primary: true, serverExchange: 'bybit', cancellable: false, crumbs: false })
    await w.get('[data-exchange=hyperliquid]').trigger('click')
    await next(w)
    await next(w)
    await typeInto(w, 'account', '0xabc')
    await typeInto(w, 'private-key', 'b'.repeat(64))
    await next(w)
    expect(w.find('[data-part=switch-warning]').exists()).toBe(true)
    await w.get('[data-action=next]').trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    expect(w.get('[data-action=next]').text()).toBe('The server is restarting…')
    fake.reply('daemon_exchange_keys_status', status())
    await vi.advanceTimersByTimeAsync(2000)
    await flushPromises()
    expect(w.find('[data-part=done]').exists()).toBe(true)
    expect(fake.callsOf('daemon_exchange_keys_status')).toEqual([{}])
  })
})
