// The client of the writing-assistant service: one POST to "<base>/api/ai" per request.
//
// The page may only talk to its own origin (the shell's content-security policy), so the request
// travels through the back-end command "assistant_request", which makes the HTTP call. Tests put
// a direct transport in its place.
import { invoke } from '../bridge'
import { loadServiceSettings } from '../settings/serviceSettings'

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
    readonly kind: 'unreachable' | 'timeout',
    message: string,
  ) {
    super(message)
  }
}

export type AssistantTransport = (url: string, body: string, timeoutMs: number) => Promise<RawReply>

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

// Prefix of the back-end command's failure when the service did not answer in time.
export const kTimedOutPrefix = 'Assistant request timed out'

const bridgeTransport: AssistantTransport = async (url, body, timeoutMs) => {
  try {
    return await invoke<RawReply>('assistant_request', { url, body, timeoutMs })
  } catch (error) {
    const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error)
    throw new TransportFailure(text.startsWith(kTimedOutPrefix) ? 'timeout' : 'unreachable', text)
  }
}

let transport: AssistantTransport = bridgeTransport
let timeoutMs = kDefaultAssistantTimeoutMs
let baseUrlOverride: string | null = null

// For tests and for trying the screens against a local stand-in.
export function configureAssistantClient(options: { transport?: AssistantTransport; timeoutMs?: number; baseUrl?: string | null }): void {
  if (options.transport) transport = options.transport
  if (options.timeoutMs !== undefined) timeoutMs = options.timeoutMs
  if (options.baseUrl !== undefined) baseUrlOverride = options.baseUrl
}

export function resetAssistantClient(): void {
  transport = bridgeTransport
  timeoutMs = kDefaultAssistantTimeoutMs
  baseUrlOverride = null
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
  const endpoint = assistantEndpoint(baseUrlOverride ?? loadServiceSettings().assistantBaseUrl)
  if ('error' in endpoint) return { content: '', error: endpoint.error }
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
    return replyOf(await Promise.race([transport(endpoint.url, body, timeoutMs), limit]))
  } catch (error) {
    if (error instanceof TransportFailure && error.kind === 'timeout') return { content: '', error: messages.timedOut }
    return { content: '', error: messages.unreachable }
  } finally {
    clearTimeout(timer)
  }
}

// A transport for Node and the dev server: fetch straight to the service, with the same limit.
export function fetchTransport(fetcher: typeof fetch = fetch): AssistantTransport {
  return async (url, body, limitMs) => {
    const controller = new AbortController()
    const timer = setTimeout(() => controller.abort(), limitMs)
    try {
      const response = await fetcher(url, {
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
