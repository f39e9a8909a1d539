// The page says at once when the application behind it is gone, and stops saying it once the
// application answers again.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

type Bridge = typeof import('./bridge')

class FakeEventSource {
  static last: FakeEventSource | null = null
  readyState = 0
  onopen: (() => void) | null = null
  onerror: (() => void) | null = null
  constructor(readonly url: string) {
    FakeEventSource.last = this
  }
  addEventListener(): void {}
  close(): void {
    this.readyState = 2
  }
}

const answer = (status: number, body: unknown) => ({ status, json: async () => body })
const fetchMock = vi.fn()
let bridge: Bridge
let seen: boolean[]

beforeEach(async () => {
  vi.useFakeTimers()
  vi.resetModules()
  fetchMock.mockReset()
  vi.stubGlobal('fetch', fetchMock)
  vi.stubGlobal('EventSource', FakeEventSource)
  bridge = await import('./bridge')
  seen = []
  bridge.onBackEndAnswering((answering) => seen.push(answering))
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('whether the back end answers', () => {
  it('is gone when a request cannot reach it, asked again while gone, and back with its answer', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'))
    await expect(bridge.invoke('keep_draft')).rejects.toBe('Bridge unreachable: Failed to fetch')
    expect(bridge.backEndAnswering()).toBe(false)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(bridge.backEndAnswering()).toBe(false)
    const asked = fetchMock.mock.calls.length
    expect(asked).toBeGreaterThan(1)

    fetchMock.mockResolvedValue(answer(200, { ok: true, value: '0.5.3' }))
    await vi.advanceTimersByTimeAsync(10_000)
    expect(bridge.backEndAnswering()).toBe(true)
    expect(seen).toEqual([false, true])
    // Nothing more is asked once it answers.
    const settled = fetchMock.mock.calls.length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(fetchMock.mock.calls.length).toBe(settled)
  })

  it('is gone when a refusal of the token says another run answers', async () => {
    fetchMock.mockResolvedValue(answer(403, { ok: false, error: 'Forbidden: missing or wrong token' }))
    await expect(bridge.invoke('keep_draft')).rejects.toBe('Forbidden: missing or wrong token')
    expect(seen).toEqual([false])
  })

  it('is gone when the event stream breaks and does not come back, and back when it does', async () => {
    fetchMock.mockResolvedValue(answer(200, { ok: true, value: 1 }))
    await bridge.listen('folivra:close-requested', () => undefined)
    const stream = FakeEventSource.last!
    stream.readyState = 1
    stream.onopen!()

    // A break the browser mends at once says nothing.
    stream.readyState = 0
    stream.onerror!()
    stream.readyState = 1
    await vi.advanceTimersByTimeAsync(bridge.BACK_END_GRACE_MS)
    expect(seen).toEqual([])

    stream.readyState = 0
    stream.onerror!()
    await vi.advanceTimersByTimeAsync(bridge.BACK_END_GRACE_MS)
    expect(seen).toEqual([false])
    stream.readyState = 1
    stream.onopen!()
    expect(seen).toEqual([false, true])
  })
})
