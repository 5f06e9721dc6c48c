import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { errorText, invoke } from '../bridge'
import { adoptAccountLocale, t } from '../i18n'
import type { DeviceCodeResponse, LoginPollOutcome, SessionStatusView } from '../bridge/records'
import { wakeableSleep, wakeSleep } from '../signin/wakeableSleep'

export type Screen = 'loading' | 'login' | 'setup' | 'terminal'

const SIGNED_OUT: SessionStatusView = { logged_in: false, vps_connected: false, vps_host: null, locale: null }
const SLOW_DOWN_MS = 2000

// A missing or zero interval would poll the account service without pause; the device-flow
// default of 5 s stands in for it.
function pollPeriod(interval: unknown): number {
  return typeof interval === 'number' && Number.isFinite(interval) && interval > 0 ? interval * 1000 : 5000
}

// What the frame needs to pick its screen (the session state, the platform, a wish to set the
// server up again) and the device sign-in that leads from the sign-in screen onwards.
export const useSessionStore = defineStore('session', () => {
  const status = ref<SessionStatusView | null>(null)
  const deviceCode = ref<DeviceCodeResponse | null>(null)
  const error = ref('')
  const busy = ref(false)
  const polling = ref(false)
  const platform = ref('')
  const reconnecting = ref(false)

  const mobile = computed(() => platform.value === 'ios' || platform.value === 'android')
  const screen = computed<Screen>(() => {
    const s = status.value
    if (!s) return 'loading'
    if (!s.logged_in) return 'login'
    if (!s.vps_connected || reconnecting.value) return 'setup'
    return 'terminal'
  })

  async function refresh(): Promise<void> {
    if (!platform.value) {
      try {
        platform.value = String((await invoke<string>('app_platform')) || 'unknown')
      } catch {
        platform.value = 'unknown'
      }
    }
    try {
      const reply = await invoke<SessionStatusView>('session_status')
      status.value = { ...SIGNED_OUT, ...reply }
      error.value = ''
      adoptAccountLocale(status.value.locale)
    } catch (err) {
      // without an answer the safe place is the sign-in screen, with the reason on it
      error.value = errorText(err)
      status.value = { ...SIGNED_OUT }
    }
  }

  async function startLogin(): Promise<void> {
    busy.value = true
    error.value = ''
    try {
      deviceCode.value = await invoke<DeviceCodeResponse>('login_start')
      // a loop of an earlier code may be asleep: it wakes, sees the new code and hands over
      wakeSleep()
      void pollLogin()
    } catch (err) {
      error.value = errorText(err)
    } finally {
      busy.value = false
    }
  }

  function finish(message: string): void {
    error.value = message
    deviceCode.value = null
  }

  async function pollLogin(): Promise<void> {
    const code = deviceCode.value
    if (!code || polling.value) return
    polling.value = true
    try {
      let period = pollPeriod(code.interval)
      const deadline = Date.now() + code.expires_in * 1000
      let lastPoll = -Infinity // the first poll is due at once
      // The loop belongs to the code it started with: a cancel or a new sign-in ends it.
      while (deviceCode.value === code && Date.now() < deadline) {
        const wait = Math.min(lastPoll + period, deadline) - Date.now()
        if (wait > 0) {
          await wakeableSleep(wait)
          continue
        }
        lastPoll = Date.now()
        let reply: LoginPollOutcome
        try {
          reply = await invoke<LoginPollOutcome>('login_poll', { deviceCode: code.device_code })
        } catch {
          // the code stays on the screen; the next nudge starts polling again
          return
        }
        if (deviceCode.value?.device_code !== code.device_code) return
        switch (reply.outcome) {
          case 'pending':
            break
          case 'slow_down':
            period += SLOW_DOWN_MS
            break
          case 'approved':
            deviceCode.value = null
            await refresh()
            return
          case 'denied':
            return finish(t('login.denied'))
          case 'expired':
            return finish(t('login.expired'))
          case 'failed':
            return finish(errorText(reply.error))
          default:
            break
        }
      }
      if (deviceCode.value === code) finish(t('login.expired'))
    } finally {
      polling.value = false
      // a code that arrived while this loop was winding down gets a loop of its own
      if (deviceCode.value && deviceCode.value !== code) void pollLogin()
    }
  }

  function nudgeLogin(): void {
    if (!deviceCode.value) return
    wakeSleep()
    if (!polling.value) void pollLogin()
  }

  function cancelLogin(): void {
    deviceCode.value = null
    wakeSleep()
  }

  async function logout(): Promise<void> {
    busy.value = true
    try {
      await invoke('logout')
      deviceCode.value = null
      await refresh()
    } catch (err) {
      error.value = errorText(err)
    } finally {
      busy.value = false
    }
  }

  return {
    status,
    deviceCode,
    error,
    busy,
    polling,
    platform,
    reconnecting,
    mobile,
    screen,
    refresh,
    startLogin,
    pollLogin,
    nudgeLogin,
    cancelLogin,
    logout,
  }
})
