// The client of the writing-assistant service: one POST to "<base>/api/ai" per request.
//
// The page may only talk to its own origin (the shell's content-security policy), so the request
// travels through the back-end command "assistant_request", which makes the HTTP call. The
// service's address is a back-end setting that the Folivri tab writes: a request names no
// address, so nothing in the page can send it elsewhere. Tests put a direct transport in its place.
import { invoke } from '../bridge'
import { takeLegacyAssistantAddress } from '../settings/serviceSettings'

export type AssistantFeature = 'description' | 'description-shorten' | 'blurb' | 'blurb-shorten' | 'keywords' | 'review'

export interface AssistantRequest {
  systemPrompt: string
  userMessage: string
  maxTokens?: number
  feature: AssistantFeature
}

export interface AssistantReply {
  content: string
  error?: string
}

export interface RawReply {
  status: number
  body: string
}

// Why a request got no HTTP answer at all.
export class TransportFailure extends Error {
  constructor(
    readonly kind: 'unreachable' | 'timeout' | 'noAddress',
    message: string,
  ) {
    super(message)
  }
}

export type AssistantTransport = (body: string, timeoutMs: number) => Promise<RawReply>

export const kDefaultMaxTokens = 4096
// A request that gets no answer in this time ends in the dialog's error view.
export const kDefaultAssistantTimeoutMs = 120_000

export const messages = {
  rateLimited: 'Too many requests. Please wait a moment and try again.',
  unreachable: 'Could not reach Folivri. Check your internet connection.',
  timedOut: 'Folivri took too long to answer. Please try again.',
  noAddress: 'The Folivri service address is not set. Add it in the Folivri tab.',
  badAddress: 'The Folivri service address is not a valid http or https address.',
  notHttps: 'The Folivri service address must use HTTPS (plain HTTP is allowed only for this computer).',
} as const

// Prefixes of the back-end command's failures when the service did not answer in time, and
// when no address is set.
export const kTimedOutPrefix = 'Assistant request timed out'
export const kNoAddressPrefix = 'Assistant address not set'

const bridgeTransport: AssistantTransport = async (body, timeoutMs) => {
  try {
    return await invoke<RawReply>('assistant_request', { body, timeoutMs })
  } catch (error) {
    const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error)
    if (text.startsWith(kNoAddressPrefix)) throw new TransportFailure('noAddress', text)
    throw new TransportFailure(text.startsWith(kTimedOutPrefix) ? 'timeout' : 'unreachable', text)
  }
}

let transport: AssistantTransport = bridgeTransport
let timeoutMs = kDefaultAssistantTimeoutMs

// For tests and for trying the screens against a local stand-in.
export function configureAssistantClient(options: { transport?: AssistantTransport; timeoutMs?: number }): void {
  if (options.transport) transport = options.transport
  if (options.timeoutMs !== undefined) timeoutMs = options.timeoutMs
}

export function resetAssistantClient(): void {
  transport = bridgeTransport
  timeoutMs = kDefaultAssistantTimeoutMs
}

// The address the back end holds. Writes go one after another, and a request waits for the
// last one, so that it goes where the author's latest change says.
let addressWrites: Promise<unknown> = Promise.resolve()

export function writeAssistantAddress(address: string): Promise<void> {
  const write = addressWrites.then(() => invoke('set_assistant_address', { address }))
  addressWrites = write.catch(() => undefined)
  return write.then(() => undefined)
}

// The author's agreement to the stored address. Without `code` the back end shows a code outside
// the page (in the window's own box, or in the terminal of a served application) unless the
// address is agreed to already; with the code it was shown the address is agreed to, and the
// requests waiting for it go.
export interface AddressConfirmation {
  confirmed: boolean
  codeShownIn?: 'window' | 'terminal' | 'test'
}

export const ASSISTANT_CONFIRMATION_EVENT = 'folivra:assistant-confirmation'

export function confirmAssistantAddress(address: string, code?: string): Promise<AddressConfirmation> {
  return addressWrites.then(() =>
    invoke<AddressConfirmation>('confirm_assistant_address', code === undefined ? { address } : { address, code }),
  )
}

// An address kept by an earlier version in the page's storage moves to the back end once.
export async function readAssistantAddress(): Promise<string> {
  await addressWrites
  const stored = await invoke<string>('get_assistant_address')
  if (stored) return stored
  const legacy = takeLegacyAssistantAddress()
  if (!legacy || 'error' in assistantEndpoint(legacy)) return ''
  await writeAssistantAddress(legacy)
  return legacy
}

function isLoopbackHost(host: string): boolean {
  const h = host.toLowerCase()
  return h === 'localhost' || h === '[::1]' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(h)
}

// The endpoint of a base address, or the reason it cannot be used. Credentials travel in the
// clear over plain HTTP, so only a loopback address may use it.
export function assistantEndpoint(base: string): { url: string } | { error: string } {
  const trimmed = base.trim()
  if (!trimmed) return { error: messages.noAddress }
  let parsed: URL
  try {
    parsed = new URL(trimmed)
  } catch {
    return { error: messages.badAddress }
  }
  if (parsed.protocol !== 'https:' && parsed.protocol !== 'http:') return { error: messages.badAddress }
  if (parsed.username || parsed.password || parsed.search || parsed.hash) return { error: messages.badAddress }
  if (parsed.protocol === 'http:' && !isLoopbackHost(parsed.hostname)) return { error: messages.notHttps }
  const path = parsed.pathname.replace(/\/+$/, '')
  return { url: `${parsed.origin}${path}/api/ai` }
}

function readBody(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text)
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
  } catch {
    return {}
  }
}

// The reply of an HTTP answer: the content, or the error the author is shown.
export function replyOf(raw: RawReply): AssistantReply {
  const body = readBody(raw.body)
  const error = typeof body.error === 'string' && body.error ? body.error : null
  if (raw.status < 200 || raw.status > 299 || error) {
    if (raw.status === 429) return { content: '', error: messages.rateLimited }
    return { content: '', error: error ?? `Request failed (${raw.status}).` }
  }
  return { content: typeof body.content === 'string' ? body.content : '' }
}

// Never rejects: every failure is a reply with an error.
export async function callAssistant(request: AssistantRequest): Promise<AssistantReply> {
  const body = JSON.stringify({
    systemPrompt: request.systemPrompt,
    userMessage: request.userMessage,
    maxTokens: request.maxTokens ?? kDefaultMaxTokens,
    feature: request.feature,
  })
  let timer: ReturnType<typeof setTimeout> | undefined
  // The transport has its own limit; this one also covers a bridge that never answers.
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new TransportFailure('timeout', 'no answer in time')), timeoutMs + 1000)
  })
  try {
    await addressWrites
    return replyOf(await Promise.race([transport(body, timeoutMs), limit]))
  } catch (error) {
    if (error instanceof TransportFailure && error.kind === 'timeout') return { content: '', error: messages.timedOut }
    if (error instanceof TransportFailure && error.kind === 'noAddress') return { content: '', error: messages.noAddress }
    return { content: '', error: messages.unreachable }
  } finally {
    clearTimeout(timer)
  }
}

// A transport for Node and the dev server: fetch straight to the service at `base`, with the
// same limit and the same rules for the address.
export function fetchTransport(base: string, fetcher: typeof fetch = fetch): AssistantTransport {
  return async (body, limitMs) => {
    const endpoint = assistantEndpoint(base)
    if ('error' in endpoint) throw new TransportFailure(endpoint.error === messages.noAddress ? 'noAddress' : 'unreachable', endpoint.error)
    const controller = new AbortController()
    const timer = setTimeout(() => controller.abort(), limitMs)
    try {
      const response = await fetcher(endpoint.url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body,
        signal: controller.signal,
      })
      return { status: response.status, body: await response.text() }
    } catch (error) {
      if (controller.signal.aborted) throw new TransportFailure('timeout', 'timed out')
      throw new TransportFailure('unreachable', error instanceof Error ? error.message : String(error))
    } finally {
      clearTimeout(timer)
    }
  }
}
