import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { FakeBridge } from '../testing/fakeBridge'
import { CameraDenied, cancelQrScan, qrScanning, scanQrCode } from './qrScan'

const P = 'plugin:barcode-scanner|'
const fake = new FakeBridge()
beforeEach(() => fake.reset().install())
afterEach(() => fake.uninstall())

const scanning = () => document.documentElement.classList.contains('scanning')

describe('QR scanning', () => {
  it('scans at once when the camera is allowed, page transparent only meanwhile', async () => {
    fake.reply(P + 'check_permissions', 'granted').hold(P + 'scan').reply(P + 'scan', { content: 'zorvan1:abc', format: 'QR_CODE' })
    const scan = scanQrCode()
    await Promise.resolve()
    await Promise.resolve()
    expect(qrScanning.value).toBe(true)
    expect(scanning()).toBe(true)
    fake.release(P + 'scan')
    expect(await scan).toBe('zorvan1:abc')
    expect(fake.callsOf(P + 'request_permissions')).toHaveLength(0)
    expect(fake.callsOf(P + 'scan')).toEqual([{ windowed: true, formats: ['QR_CODE'] }])
    expect(qrScanning.value).toBe(false)
    expect(scanning()).toBe(false)
  })

  it('asks for the camera when needed and raises CameraDenied without showing anything', async () => {
    fake.reply(P + 'check_permissions', { camera: 'prompt' }).reply(P + 'request_permissions', { camera: 'denied' })
    await expect(scanQrCode()).rejects.toBeInstanceOf(CameraDenied)
    expect(fake.callsOf(P + 'scan')).toHaveLength(0)
    expect(scanning()).toBe(false)
    fake.reply(P + 'request_permissions', { camera: 'granted' }).reply(P + 'scan', { content: 'x' })
    expect(await scanQrCode()).toBe('x')
  })

  it.each(['cancel', 'User CANCELLED the scan', { message: 'scan was cancelled' }])('a failure %j is a cancel', async (err) => {
    fake.reply(P + 'check_permissions', 'granted').reject(P + 'scan', err)
    expect(await scanQrCode()).toBeNull()
    expect(scanning()).toBe(false)
  })

  it('passes other scanner failures on and still restores the page', async () => {
    fake.reply(P + 'check_permissions', 'granted').reject(P + 'scan', 'camera busy')
    await expect(scanQrCode()).rejects.toBe('camera busy')
    expect(scanning()).toBe(false)
    expect(qrScanning.value).toBe(false)
  })

  it('cancel never fails', async () => {
    fake.reject(P + 'cancel', 'no scan')
    await expect(cancelQrScan()).resolves.toBeUndefined()
  })
})
