import { ref } from 'vue'
import { invoke } from '../bridge'

const SCANNER = 'plugin:barcode-scanner|'

/** True while the camera scan runs; the whole page shares one scan. */
export const qrScanning = ref(false)

/** The camera permission was not granted. */
export class CameraDenied extends Error {
  constructor() {
    super('camera permission denied')
    this.name = 'CameraDenied'
  }
}

// The scanner answers a permission state, either bare or keyed by the permission's name.
function granted(state: unknown): boolean {
  if (state && typeof state === 'object') state = (state as { camera?: unknown }).camera
  return state === 'granted'
}

function messageOf(err: unknown): string {
  if (err && typeof err === 'object' && typeof (err as { message?: unknown }).message === 'string') {
    return (err as { message: string }).message
  }
  return String(err)
}

/** Reads one QR code with the camera: its text, or null when the user cancelled. */
export async function scanQrCode(): Promise<string | null> {
  if (!granted(await invoke(SCANNER + 'check_permissions'))) {
    if (!granted(await invoke(SCANNER + 'request_permissions'))) throw new CameraDenied()
  }
  qrScanning.value = true
  document.documentElement.classList.add('scanning')
  try {
    const reply = await invoke<{ content?: unknown }>(SCANNER + 'scan', { windowed: true, formats: ['QR_CODE'] })
    return String(reply?.content ?? '')
  } catch (err) {
    if (/cancel/i.test(messageOf(err))) return null
    throw err
  } finally {
    document.documentElement.classList.remove('scanning')
    qrScanning.value = false
  }
}

export async function cancelQrScan(): Promise<void> {
  try {
    await invoke(SCANNER + 'cancel')
  } catch {
    // the scan ends on its own either way
  }
}
