import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useUpdateStore } from '../stores/update'
import { setThemeChoice } from '../theme'
import SettingsDialog from './SettingsDialog.vue'
import AppPanel from './AppPanel.vue'
import LogsPanel from './LogsPanel.vue'
import ConnectionsPanel from './ConnectionsPanel.vue'

const fake = new FakeBridge()
let wrapper: VueWrapper | null = null
beforeEach(() => {
  setActivePinia(createPinia())
  fake.reset().install()
  localStorage.clear()
  chooseLocale('en', false)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  fake.uninstall()
})

async function mountWith(component: unknown, props: Record<string, unknown>) {
  const pinia = createPinia()
  setActivePinia(pinia)
  wrapper = mount(component as never, { props: props as never, global: { plugins: [pinia, i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}
const activeTab = (w: VueWrapper) => w.find('[role=tab][aria-selected=true]').attributes('data-tab')

describe('settings dialog', () => {
  it('opens on the tab it is given, closes from the backdrop only', async () => {
    fake.reply('app_version', '1.6.1')
    const w = await mountWith(SettingsDialog, { tab: 'app', daemonVersion: '1.6.0' })
    expect(activeTab(w)).toBe('app')
    expect(w.find('.app-panel__versions').text()).toContain('Terminal 1.6.1')
    await w.find('.settings').trigger('click')
    await w.find('.settings__panel').trigger('click')
    expect(w.emitted('close')).toBeUndefined()
    await w.find('.settings-backdrop').trigger('click')
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('follows the update store with the dot on the app tab while open', async () => {
    const w = await mountWith(SettingsDialog, { tab: 'server' })
    const u = useUpdateStore()
    expect(w.find('.settings__dot').exists()).toBe(false)
    u.available = { version: '9.0.0', notes: '', download_url: 'https://cabinet.vokla.com/z' }
    await flushPromises()
    expect(w.find('[data-tab=app] .settings__dot').attributes('aria-label')).toBe('An update is available')
    u.dismiss()
    await flushPromises()
    expect(w.find('.settings__dot').exists()).toBe(false)
  })

  it('mounts a fresh panel on each tab change; a panel asking for a tab that does not exist changes nothing', async () => {
    fake.reply('daemon_logs', { lines: [] })
    const w = await mountWith(SettingsDialog, { tab: 'logs' })
    await w.find('[data-tab=cache]').trigger('click')
    await w.find('[data-tab=logs]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_logs')).toHaveLength(2)
    w.findComponent(LogsPanel).vm.$emit('open-tab', 'bogus')
    await flushPromises()
    expect(activeTab(w)).toBe('logs')
    w.findComponent(LogsPanel).vm.$emit('open-tab', 'reset')
    await flushPromises()
    expect(activeTab(w)).toBe('reset')
  })

  it('"keys:add" starts the adding wizard each time the keys tab shows; the panel\'s results reach the host', async () => {
    fake
      .reply('daemon_connections', { connections: [{ id: 0, exchange: 'bybit', mode: 'mainnet', account: '1', label: null, primary: true, quote_asset: 'USDT' }] })
      .reply('daemon_exchange_keys_status', { configured: true, exchange: 'bybit', mode: 'mainnet', keys_unreadable: false, agent_rejected: false })
    const w = await mountWith(SettingsDialog, { tab: 'keys:add' })
    expect(activeTab(w)).toBe('keys')
    expect(w.find('.wizard').exists()).toBe(true)
    await w.find('[data-tab=cache]').trigger('click')
    await w.find('[data-tab=keys]').trigger('click')
    await flushPromises()
    expect(w.find('.wizard').exists()).toBe(true)
    w.findComponent(ConnectionsPanel).vm.$emit('saved')
    w.findComponent(ConnectionsPanel).vm.$emit('disconnected')
    w.findComponent(ConnectionsPanel).vm.$emit('close')
    expect(w.emitted('refresh')).toHaveLength(2)
    expect(w.emitted('close')).toHaveLength(1)
  })
})

describe('app panel versions', () => {
  it.each([
    ['1.6.1', '1.6.1', true, null],
    ['1.6', '1.6.0', true, null],
    ['1.6.1', '1.5.9', false, 'The terminal and the server versions have diverged'],
    ['1.6.1', '1.6.2', false, 'The server runs a build newer than this terminal'],
    ['1.6.1', '', false, null],
  ])('terminal %s, server %j: match %s, warning %j', async (version, daemonVersion, match, warning) => {
    const w = await mountWith(AppPanel, { version, daemonVersion })
    expect(w.find('.app-panel__match').exists()).toBe(match)
    if (warning) expect(w.find('.warn-box').text()).toContain(warning)
    else expect(w.find('.warn-box').exists()).toBe(false)
    if (!daemonVersion) expect(w.text()).toContain('server unknown')
  })

  it('puts the update heading above the offer when there is one, else above the downloads card', async () => {
    const w = await mountWith(AppPanel, { version: '1.6.1' })
    const headings = () => w.findAll('h3').map((h) => h.text())
    expect(headings()).toEqual(['Appearance', 'Language', 'Terminal update'])
    useUpdateStore().available = { version: '1.7.0', notes: 'line one\nline two', download_url: 'https://cabinet.vokla.com/z' }
    await flushPromises()
    expect(headings()).toEqual(['Terminal update', 'Appearance', 'Language'])
    expect(w.find('.app-panel__notes').text()).toBe('line one\nline two')
  })

  it('theme and language buttons mark the current choice and store a press', async () => {
    const w = await mountWith(AppPanel, { version: '1.6.1' })
    const pressed = (sel: string) => w.findAll(sel).filter((b) => b.attributes('aria-pressed') === 'true').map((b) => b.text())
    await w.get('[data-theme-choice=light]').trigger('click')
    expect(pressed('[data-theme-choice]')).toEqual(['Light ✓'])
    expect(localStorage.getItem('vokla.theme')).toBe('light')
    expect(w.findAll('[data-theme-choice=system] .app-panel__sample [data-theme]').map((h) => h.attributes('data-theme'))).toEqual(['dark', 'light'])
    expect(pressed('.app-panel__lang')).toEqual(['ENEnglish✓'])
    await w.findAll('.app-panel__lang').find((b) => b.text().startsWith('RU'))!.trigger('click')
    expect(localStorage.getItem('vokla.locale')).toBe('ru')
    expect(w.get('h3').text()).toBe('Оформление')
    setThemeChoice('dark')
  })

  it('shows the downloads address when the browser does not open', async () => {
    fake.reject('plugin:opener|open_url', 'no browser')
    const w = await mountWith(AppPanel, { version: '1.6.1' })
    await w.find('.app-panel__downloads button').trigger('click')
    await flushPromises()
    expect(w.find('.app-panel__downloads .error-box').text()).toBe('Could not open the browser. Address: https://cabinet.vokla.com/dashboard')
  })
})
