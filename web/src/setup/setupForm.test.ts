import { describe, it, expect } from 'vitest'
import { canPair, initialTab, installParams, noticeOf, portValue } from './setupForm'

describe('install form', () => {
  it.each([
    ['22', 22],
    [' 2222 ', 2222],
    ['', ''],
    ['   ', '   '],
    ['22a', '22a'],
    ['70000', 70000], // out of range still goes as a number: the native side refuses it
    ['22.5', 22.5],
  ])('port text %j is sent as %j', (text, value) => {
    expect(portValue(text)).toBe(value)
  })

  it.each([
    [{ host: ' 203.0.113.10\n', port: 22, user: '', password: ' pa ss ' }, { host: '203.0.113.10', user: 'root', password: ' pa ss ' }],
    [{ host: 'h', port: 2200, user: '   ', password: 'x' }, { host: 'h', user: 'root', ssh_port: 2200 }],
    [{ host: 'h', port: '', user: ' admin ', password: 'x' }, { user: 'admin', ssh_port: '' }],
  ])('fields %j become the installer parameters', (fields, expected) => {
    const params = installParams(fields, false)
    expect(params).toMatchObject(expected)
    expect(params).toMatchObject({ private_key: null, key_passphrase: null, daemon_port: 8443, rotate_token: false })
  })

  it('asks for a new token only on the reissue run', () => {
    expect(installParams({ host: 'h', port: 22, user: 'root', password: 'x' }, true).rotate_token).toBe(true)
  })
})

describe('screen states', () => {
  it.each([
    [false, false, 'install'],
    [true, false, 'join'],
    [true, true, 'install'],
    [false, true, 'install'],
  ] as const)('server known %s, reconnecting %s opens on %s', (known, reconnecting, tab) => {
    expect(initialTab(known, reconnecting)).toBe(tab)
  })

  it.each([
    ['host_key_changed', 'key_changed'],
    ['daemon_token_lost', 'token_lost'],
    ['install_failed', null],
    ['', null],
  ])('refusal %j gives notice %j', (code, notice) => {
    expect(noticeOf(code)).toBe(notice)
  })

  it.each([
    ['zorvan1:abc', false, false, true],
    ['  \n\t ', false, false, false],
    ['zorvan1:abc', true, false, false],
    ['zorvan1:abc', false, true, false],
  ])('code %j, pairing %s, installing %s: pair enabled %s', (code, pairing, installing, enabled) => {
    expect(canPair(code, pairing, installing)).toBe(enabled)
  })
})
