import { readonly, ref } from 'vue'

// Which section the settings dialog is open on; null while it is closed. The terminal's header
// and chips call `openSettings`; `SettingsHost` mounts the dialog while a section is set, so
// every opening starts afresh.
const target = ref<string | null>(null)
export const settingsTarget = readonly(target)

/** Opens the dialog on "server", "keys", "keys:add", "app" or any other tab id. */
export function openSettings(section = 'server'): void {
  target.value = section
}
export function closeSettings(): void {
  target.value = null
}
