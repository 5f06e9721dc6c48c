import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useSessionStore } from '../stores/session'
import SetupView from './SetupView.vue'

const P = 'plugin:barcode-scanner|'
const fake = new FakeBridge()
let wrapper: VueWrapper | null = null

beforeEach(() => {
  setActivePinia(createPinia())
  fake.reset().install()
  chooseLocale('en', false)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  fake.uninstall()
})

async function open({ host = null as string | null, reconnecting = false, platform = 'windows' } = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const session = useSessionStore()
  session.status = { logged_in: true, vps_connected: !!host && reconnecting, vps_host: host, locale: null }
  session.platform = platform
  session.reconnecting = reconnecting
  wrapper = mount(SetupView, { global: { plugins: [pinia, i18n] } })
  await flushPromises()
  return { w: wrapper, session }
}
const text = (w: VueWrapper, sel: string) => (w.find(sel).exists() ? w.find(sel).text() : null)
const tabs = (w: VueWrapper) => w.findAll('[role=tab]').map((b) => `${b.text()}${b.classes('active') ? '*' : ''}`)
const steps = (w: VueWrapper) => w.findAll('.setup__steps li').map((li) => li.text())

async function fillForm(w: VueWrapper, { host = ' 203.0.113.10 ', port = '22', user = '', password = ' secret ' } = {}) {
  await w.find('input[name=host]').setValue(host)
  await w.find('input[name=ssh-port]').setValue(port)
  await w.find('input[name=ssh-user]').setValue(user)
  await w.find('input[name=root-password]').setValue(password)
}

describe('setup screen on a desktop', () => {
  it('opens after what this device knows of the server', async () => {
    let { w } = await open()
    expect(tabs(w)).toEqual(['Install a server*', 'Join with a code'])
    expect((w.find('input[name=host]').element as HTMLInputElement).value).toBe('')
    expect(w.find('input[name=root-password]').attributes('autocomplete')).toBe('new-password')
    expect(w.text()).not.toContain('Back to the terminal')
    w.unmount()
    ;({ w } = await open({ host: 'vps.example' }))
    expect(tabs(w)).toEqual(['Install a server', 'Join with a code*'])
    expect(text(w, '.setup__lead')).toContain('Access to the server vps.example is lost')
    expect(w.find('.setup__lead b.mono').text()).toBe('vps.example')
    w.unmount()
    ;({ w } = await open({ host: 'vps.example', reconnecting: true }))
    expect(tabs(w)).toEqual(['Install a server*', 'Join with a code'])
    expect(text(w, '.setup__lead')).toContain('The server vps.example is up and trading')
    expect((w.find('input[name=host]').element as HTMLInputElement).value).toBe('vps.example')
    expect(w.text()).toContain('Back to the terminal')
  })

  it('hides the form during an install, lists the steps as they come, and keeps every value after a failure', async () => {
    const { w } = await open()
    fake.hold('vps_install').reject('vps_install', {
      code: 'install_failed',
      message: 'x',
      params: { detail: 'демон установлен, но не отвечает на проверку. Журнал сервера:\nline one\n  line two' },
    })
    await fillForm(w)
    await w.find('form').trigger('submit')
    expect(w.find('form').exists()).toBe(false)
    for (const step of ['connecting', 'preflight', 'maintenance_key', 'connecting']) fake.emit('install://progress', { step })
    await flushPromises()
    expect(steps(w)).toEqual(['Connecting to the server', 'Checking the server', 'Installing the maintenance key', 'Connecting to the server'])
    // a join cannot start while the install rewrites the server record
    await w.findAll('[role=tab]')[1].trigger('click')
    await w.find('textarea').setValue('zorvan1:abc')
    expect(w.find('button.primary').attributes('disabled')).toBeDefined()
    await w.findAll('[role=tab]')[0].trigger('click')
    fake.release('vps_install')
    await flushPromises()
    expect(fake.callsOf('vps_install')).toEqual([
      {
        params: {
          host: '203.0.113.10',
          ssh_port: 22,
          user: 'root',
          password: ' secret ',
          private_key: null,
          key_passphrase: null,
          daemon_port: 8443,
          rotate_token: false,
        },
      },
    ])
    expect((w.find('.setup__error').element as HTMLElement).textContent).toBe(
      'демон установлен, но не отвечает на проверку. Журнал сервера:\nline one\n  line two',
    )
    expect(steps(w)).toHaveLength(4)
    expect((w.find('input[name=root-password]').element as HTMLInputElement).value).toBe(' secret ')
    expect((w.find('input[name=host]').element as HTMLInputElement).value).toBe(' 203.0.113.10 ')
    // another tab drops the error line, not the steps
    await w.findAll('[role=tab]')[1].trigger('click')
    await w.findAll('[role=tab]')[0].trigger('click')
    expect(w.find('.setup__error').exists()).toBe(false)
    expect(steps(w)).toHaveLength(4)
  })

  it.each([
    ['ssh_auth_required', {}, 'enter the root password or a private SSH key'],
    ['preflight_low_disk', { mb: 320 }, 'low disk space: 320 MB (≥500 MB required)'],
  ])('shows the refusal %s as its text', async (code, params, line) => {
    const { w } = await open()
    fake.reject('vps_install', { code, message: 'ru', params })
    await fillForm(w)
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(text(w, '.setup__error')).toBe(line)
  })

  it('sends an emptied port as text and shows the native argument error', async () => {
    const { w } = await open()
    fake.answer('vps_install', (args) => {
      if ((args.params as { ssh_port: unknown }).ssh_port === '') throw 'invalid type: string "", expected u16'
      return 'ok'
    })
    await fillForm(w, { port: '' })
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(text(w, '.setup__error')).toBe('invalid type: string "", expected u16')
  })

  it('a success shows the reply, empties the password and refreshes the session', async () => {
    const { w, session } = await open({ host: 'vps.example', reconnecting: true })
    fake.reply('vps_install', 'Демон обновлён до версии 1.6.1').reply('session_status', {
      logged_in: true,
      vps_connected: true,
      vps_host: 'vps.example',
    })
    await fillForm(w, { host: 'vps.example' })
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(text(w, '.setup__result')).toBe('Демон обновлён до версии 1.6.1')
    expect((w.find('input[name=root-password]').element as HTMLInputElement).value).toBe('')
    expect(session.reconnecting).toBe(false)
    expect(session.screen).toBe('terminal')
  })

  it('a changed host key shows its notice beside the join section; Back restores the form', async () => {
    const { w } = await open()
    fake.emit('install://progress', { step: 'connecting' })
    fake.reject('vps_install', { code: 'host_key_changed', message: 'm', params: { expected: 'SHA256:a', got: 'SHA256:b' } })
    await fillForm(w)
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(w.findAll('[role=tab]')).toHaveLength(0)
    expect(w.find('form').exists()).toBe(false)
    expect(w.find('.setup__error').exists()).toBe(false)
    expect(w.find('.setup__steps').exists()).toBe(false)
    expect(text(w, '.setup__notice')).toContain('This server’s key has changed since last time')
    expect(w.find('textarea').exists()).toBe(true)
    await w.find('.setup__notice button.ghost').trigger('click')
    expect(tabs(w)).toEqual(['Install a server*', 'Join with a code'])
    expect((w.find('input[name=root-password]').element as HTMLInputElement).value).toBe(' secret ')
  })

  it('a lost token offers a reissue run with the same values; another failure ends the notice', async () => {
    const { w } = await open()
    fake.reject('vps_install', { code: 'daemon_token_lost', message: 'm' })
    await fillForm(w)
    await w.find('form').trigger('submit')
    await flushPromises()
    const reissue = () => w.find('.setup__notice button.primary')
    expect(reissue().text()).toBe('Issue a new token')
    fake.hold('vps_install').reject('vps_install', { code: 'install_failed', message: 'm', params: { detail: 'не удалось подключиться к h:22' } })
    await reissue().trigger('click')
    expect(reissue().attributes('disabled')).toBeDefined()
    expect(w.find('.setup__notice').exists()).toBe(true)
    fake.release('vps_install')
    await flushPromises()
    const [first, second] = fake.callsOf('vps_install').map((a) => a.params as Record<string, unknown>)
    expect(second).toEqual({ ...first, rotate_token: true })
    expect(w.find('.setup__notice').exists()).toBe(false)
    expect(text(w, '.setup__error')).toBe('не удалось подключиться к h:22')
  })

  it('joins with the code trimmed; a blank code leaves the button disabled', async () => {
    const { w, session } = await open({ host: 'vps.example' })
    const pair = () => w.find('button.primary')
    await w.find('textarea').setValue(' \n ')
    expect(pair().attributes('disabled')).toBeDefined()
    fake.reject('pairing_apply', { code: 'pairing_code_invalid', message: 'это не код подключения VOKLA Zorvan' })
    await w.find('textarea').setValue('\n  zorvan1:abc \n')
    await pair().trigger('click')
    await flushPromises()
    expect(text(w, '.setup__error')).toBe('это не код подключения VOKLA Zorvan')
    fake.reply('pairing_apply', null).reply('session_status', { logged_in: true, vps_connected: true, vps_host: 'vps.example' })
    await pair().trigger('click')
    await flushPromises()
    expect(fake.callsOf('pairing_apply')).toEqual([{ code: 'zorvan1:abc' }, { code: 'zorvan1:abc' }])
    expect(session.screen).toBe('terminal')
  })

  it('says where to go when the provider page does not open', async () => {
    const { w } = await open()
    fake.reject('plugin:opener|open_url', 'no browser')
    await w.find('.setup__link').trigger('click')
    await flushPromises()
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://www.hetzner.com/cloud' }])
    expect(text(w, '.setup__error')).toBe('Could not open the browser: no browser. Address: https://www.hetzner.com/cloud')
  })

  it('stops listening to the installer when it goes away', async () => {
    const { w } = await open()
    w.unmount()
    wrapper = null
    expect(fake.callsOf('plugin:event|unlisten')).toHaveLength(1)
  })
})

describe('setup screen on a phone', () => {
  it('offers only joining, by camera or by hand', async () => {
    const { w } = await open({ platform: 'ios' })
    expect(w.find('form').exists()).toBe(false)
    expect(w.findAll('[role=tab]')).toHaveLength(0)
    expect(w.find('.setup__lead b').text()).toBe('Settings → Server')
    expect(w.find('textarea').attributes()).toMatchObject({ autocapitalize: 'off', spellcheck: 'false', autocomplete: 'off' })
  })

  it('a cancelled scan changes nothing, a refused camera says so, a scanned code is applied at once', async () => {
    const { w, session } = await open({ platform: 'ios' })
    const scan = () => w.find('button.primary')
    fake.reply(P + 'check_permissions', 'granted').reject(P + 'scan', 'User cancelled')
    await w.find('textarea').setValue('typed')
    await scan().trigger('click')
    await flushPromises()
    expect(w.find('.setup__error').exists()).toBe(false)
    expect((w.find('textarea').element as HTMLTextAreaElement).value).toBe('typed')
    expect(fake.callsOf('pairing_apply')).toHaveLength(0)

    fake.reply(P + 'check_permissions', 'denied').reply(P + 'request_permissions', 'denied')
    await scan().trigger('click')
    await flushPromises()
    expect(text(w, '.setup__error')).toBe('No access to the camera. Allow it in iPad Settings → VOKLA Zorvan.')

    fake.reply(P + 'check_permissions', 'granted').reply(P + 'scan', { content: 'zorvan1:xyz' })
    fake.reply('pairing_apply', null).reply('session_status', { logged_in: true, vps_connected: true, vps_host: 'h' })
    await scan().trigger('click')
    await flushPromises()
    expect(w.find('.setup__error').exists()).toBe(false)
    expect(fake.callsOf('pairing_apply')).toEqual([{ code: 'zorvan1:xyz' }])
    expect(session.screen).toBe('terminal')
  })
})
