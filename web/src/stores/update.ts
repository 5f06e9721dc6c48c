import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { invoke } from '../bridge'
import { openHttpsUrl } from '../signin/safeAddress'
import { readStored, writeStored } from '../storage'

export const UPDATE_DISMISSED_KEY = 'update:dismissed'
export const UPDATE_CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000

export interface UpdateInfo {
  version: string
  notes: string
  download_url: string | null
}

// Whether a newer terminal build exists, and which offer the user already took. An offer is
// remembered only by downloading it, so the same version is not offered again after a restart.
export const useUpdateStore = defineStore('update', () => {
  const available = ref<UpdateInfo | null>(null)
  const dismissed = ref(readStored(UPDATE_DISMISSED_KEY) ?? '')
  const started = ref(false)

  const visible = computed(() => !!available.value?.download_url && available.value.version !== dismissed.value)

  async function check(): Promise<void> {
    try {
      available.value = (await invoke<UpdateInfo | null>('app_update_check')) ?? null
    } catch {
      // signed out or offline: the last offer stays
    }
  }

  function start(): void {
    if (started.value) return
    started.value = true
    void check()
    setInterval(() => void check(), UPDATE_CHECK_INTERVAL_MS)
  }

  function dismiss(): void {
    if (!available.value) return
    dismissed.value = available.value.version
    writeStored(UPDATE_DISMISSED_KEY, dismissed.value)
  }

  async function download(): Promise<void> {
    const url = available.value?.download_url
    if (!url) return
    dismiss()
    // an address from the release record reaches the browser only when it is https
    await openHttpsUrl(url)
  }

  return { available, dismissed, started, visible, check, start, dismiss, download }
})
