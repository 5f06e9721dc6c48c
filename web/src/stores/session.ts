import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { invoke } from '../bridge'
import { adoptAccountLocale } from '../i18n'
import type { SessionStatusView } from '../bridge/records'

export type Screen = 'loading' | 'login' | 'setup' | 'terminal'

const SIGNED_OUT: SessionStatusView = { logged_in: false, vps_connected: false, vps_host: null, locale: null }

// The part of the session that the frame needs to pick its screen: the last session state and
// the user's wish to set the server up again. Sign-in itself lives with the sign-in screen.
export const useSessionStore = defineStore('session', () => {
  const status = ref<SessionStatusView | null>(null)
  const setupRequested = ref(false)

  const screen = computed<Screen>(() => {
    const s = status.value
    if (!s) return 'loading'
    if (!s.logged_in) return 'login'
    if (!s.vps_connected || setupRequested.value) return 'setup'
    return 'terminal'
  })

  async function refresh(): Promise<void> {
    try {
      const reply = await invoke<SessionStatusView>('session_status')
      status.value = { ...SIGNED_OUT, ...reply }
      adoptAccountLocale(status.value.locale)
    } catch {
      // without an answer the safe place is the sign-in screen
      status.value = { ...SIGNED_OUT }
    }
  }

  return { status, setupRequested, screen, refresh }
})
