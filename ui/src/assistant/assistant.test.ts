import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { startStandIn } from '../../tools/assistant-standin.mjs'
import type { StandIn } from '../../tools/assistant-standin.mjs'
import { chapter } from '../testing/fixtures'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import { resetUiStore, useUiStore } from '../stores/uiStore'
import {
  assistantEndpoint,
  callAssistant,
  configureAssistantClient,
  fetchTransport,
  messages,
  readAssistantAddress,
  replyOf,
  resetAssistantClient,
  writeAssistantAddress,
} from './client'
import { SERVICE_SETTINGS_KEY, saveServiceSettings } from '../settings/serviceSettings'
import { readSealed } from '../settings/sealedStorage'
import { resetDescriptionFlow, useDescriptionFlow, emptyDescriptionMessage, plainLength } from './descriptionFlow'
import { resetBlurbFlow, useBlurbFlow, emptyBlurbMessage } from './blurbFlow'
import { resetKeywordsFlow, unparsableKeywordsMessage, useKeywordsFlow } from './keywordsFlow'
import { chapterMissingMessage, resetReviewFlow, unprocessableReviewMessage, useReviewFlow } from './reviewFlow'
import { countBlurbWords, kRetryJsonSentence } from './prompts'

describe('assistant replies', () => {
  it('maps statuses and bodies to content or the error shown', () => {
    const cases: [number, string, { content: string; error?: string }][] = [
      [429, '{"content":"x","error":"quota"}', { content: '', error: messages.rateLimited }],
      [500, '{"error":"Overloaded"}', { content: '', error: 'Overloaded' }],
      [503, '<html>down</html>', { content: '', error: 'Request failed (503).' }],
      [200, '{"error":"refused"}', { content: '', error: 'refused' }],
      [200, '{"content":42}', { content: '' }],
      [200, '{"content":"hi","error":""}', { content: 'hi' }],
      [201, '[1,2]', { content: '' }],
    ]
    for (const [status, body, reply] of cases) expect(replyOf({ status, body }), `${status} ${body}`).toEqual(reply)
  })

  it('accepts only https addresses, and plain http only on this computer', () => {
    const cases: [string, string][] = [
      ['', messages.noAddress],
      ['   ', messages.noAddress],
      ['http://assistant.example.com', messages.notHttps],
      ['http://10.0.0.7:8080', messages.notHttps],
      ['ftp://127.0.0.1/', messages.badAddress],
      ['https://user:pw@assistant.example.com', messages.badAddress],
      ['not an address', messages.badAddress],
    ]
    for (const [base, error] of cases) expect(assistantEndpoint(base), base).toEqual({ error })
    expect(assistantEndpoint('https://assistant.example.com/')).toEqual({ url: 'https://assistant.example.com/api/ai' })
    expect(assistantEndpoint('https://assistant.example.com/v2//')).toEqual({ url: 'https://assistant.example.com/v2/api/ai' })
    expect(assistantEndpoint('http://127.0.0.1:4100')).toEqual({ url: 'http://127.0.0.1:4100/api/ai' })
    expect(assistantEndpoint('http://localhost:4100')).toEqual({ url: 'http://localhost:4100/api/ai' })
  })

  it('goes through the back-end command, which names no address; its failures become the shown errors', async () => {
    const answers = [
      { ok: true, value: { status: 200, body: '{"content":"Hello"}' } },
      { ok: false, error: 'Assistant request timed out after 120000 ms' },
      { ok: false, error: 'Could not reach the assistant service: Connection refused' },
      { ok: false, error: 'Assistant address not set' },
    ]
    const calls: { url: string; body: Record<string, unknown> }[] = []
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        calls.push({ url, body: JSON.parse(String(init.body)) })
        return new Response(JSON.stringify(answers[calls.length - 1]))
      }),
    )
    const ask = () => callAssistant({ systemPrompt: 's', userMessage: 'u', maxTokens: 512, feature: 'blurb' })
    expect(await ask()).toEqual({ content: 'Hello' })
    expect(await ask()).toEqual({ content: '', error: messages.timedOut })
    expect(await ask()).toEqual({ content: '', error: messages.unreachable })
    expect(await ask()).toEqual({ content: '', error: messages.noAddress })
    expect(calls[0].url).toBe('/ipc/assistant_request')
    expect(calls[0].body).toEqual({
      body: '{"systemPrompt":"s","userMessage":"u","maxTokens":512,"feature":"blurb"}',
      timeoutMs: 120_000,
    })
    vi.unstubAllGlobals()
    resetAssistantClient()
  })

  it('sends nothing while no address is set', async () => {
    const fetcher = vi.fn()
    configureAssistantClient({ transport: fetchTransport('', fetcher) })
    expect(await callAssistant({ systemPrompt: 's', userMessage: 'u', feature: 'blurb' })).toEqual({ content: '', error: messages.noAddress })
    expect(fetcher).not.toHaveBeenCalled()
    resetAssistantClient()
  })

  it('keeps the address in the back end, moves an address of the page storage there once, and asks after the last change', async () => {
    let stored = ''
    const calls: string[] = []
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        const args = JSON.parse(String(init.body)) as Record<string, unknown>
        calls.push(`${url.replace('/ipc/', '')} ${JSON.stringify(args)}`)
        if (url.endsWith('set_assistant_address')) stored = String(args.address)
        const value = url.endsWith('get_assistant_address') ? stored : url.endsWith('assistant_request') ? { status: 200, body: '{}' } : null
        return new Response(JSON.stringify({ ok: true, value }))
      }),
    )
    localStorage.setItem(SERVICE_SETTINGS_KEY, JSON.stringify({ assistantBaseUrl: ' https://old.example ', assistantPoweredBy: 'x' }))
    saveServiceSettings({ assistantPoweredBy: 'y' })
    expect(await readAssistantAddress()).toBe('https://old.example')
    expect(stored).toBe('https://old.example')
    expect(JSON.parse(readSealed(SERVICE_SETTINGS_KEY) ?? '{}')).not.toHaveProperty('assistantBaseUrl')
    expect(localStorage.getItem(SERVICE_SETTINGS_KEY)).not.toContain('old.example')
    expect(await readAssistantAddress()).toBe('https://old.example')

    calls.length = 0
    void writeAssistantAddress('https://a.example')
    void writeAssistantAddress('https://b.example')
    await callAssistant({ systemPrompt: 's', userMessage: 'u', feature: 'blurb' })
    expect(calls.map((c) => c.split(' ')[0])).toEqual(['set_assistant_address', 'set_assistant_address', 'assistant_request'])
    expect(stored).toBe('https://b.example')
    vi.unstubAllGlobals()
    localStorage.clear()
  })
})

describe('assistant flows against the stand-in service', () => {
  let standIn: StandIn
  const words = (n: number) => [chapter('c1', { title: 'Chapter 1', content: '<p>The keeper waited.</p>', wordCount: n })]

  // The client waits briefly only where the answer is meant to come too late; every other answer
  // gets the time that a loaded machine may need to give it.
  const setMode = (mode: string | string[]) => {
    standIn.setMode(mode)
    const slow = [mode].flat().includes('slow')
    configureAssistantClient({ transport: fetchTransport(standIn.url), timeoutMs: slow ? 1500 : 30_000 })
  }

  beforeAll(async () => {
    standIn = await startStandIn({ slowMs: 5000 })
  })
  afterAll(async () => {
    resetAssistantClient()
    await standIn.close()
  })
  beforeEach(() => {
    resetProjectStore()
    resetUiStore()
    resetDescriptionFlow()
    resetBlurbFlow()
    resetKeywordsFlow()
    resetReviewFlow()
    setMode('ok')
    standIn.requests().length = 0
    useProjectStore.setState({ chapters: words(6000) })
    useProjectStore.getState().updateMetadata({ title: 'The Keeper', author: 'Ada Quill', description: '' })
  })
  afterEach(() => vi.useRealTimers())

  it('answers every scripted mode of the client', async () => {
    const cases: [string, { content?: string; error?: string }][] = [
      ['ok', {}],
      ['rate-limit', { error: messages.rateLimited }],
      ['overloaded', { error: 'Overloaded' }],
      ['not-json', { error: 'Request failed (503).' }],
      ['error-field', { error: 'The model refused this request.' }],
      ['empty', { content: '' }],
      ['slow', { error: messages.timedOut }],
      ['drop', { error: messages.unreachable }],
    ]
    for (const [mode, expected] of cases) {
      setMode(mode)
      const reply = await callAssistant({ systemPrompt: 'S', userMessage: 'U', feature: 'blurb' })
      if (expected.error) expect(reply, mode).toEqual({ content: '', error: expected.error })
      else if (expected.content !== undefined) expect(reply, mode).toEqual({ content: expected.content })
      else expect(reply.content.length, mode).toBeGreaterThan(0)
    }
    const first = standIn.requests()[0]
    expect(Object.keys(first).slice(0, 4)).toEqual(['systemPrompt', 'userMessage', 'maxTokens', 'feature'])
    expect(first).toMatchObject({ systemPrompt: 'S', userMessage: 'U', maxTokens: 4096, feature: 'blurb', contentType: 'application/json' })
  })

  it('description: asks first for a short manuscript, sanitises the draft, shortens and saves', async () => {
    const flow = useDescriptionFlow.getState
    useProjectStore.setState({ chapters: words(4999) })
    await flow().generate(false)
    expect(flow().phase).toBe('short-confirm')
    expect(standIn.requests()).toHaveLength(0)
    useProjectStore.setState({ chapters: words(5000) })
    await flow().generate(false)
    expect(flow().phase).toBe('result')
    expect(flow().html).toBe('<p><b>Some doors should stay closed.</b></p><p>When the tide turns</p><p>Eleven winters of silence end with a letter. <i>Then another.</i></p>')
    expect(standIn.requests()[0]).toMatchObject({ feature: 'description', maxTokens: 2048 })

    setMode('long')
    flow().regenerate()
    await flow().generate(true)
    expect(plainLength(flow().html)).toBeGreaterThan(4000)
    setMode('ok')
    await flow().shorten()
    expect(flow().html).toContain('A letter ends eleven winters')
    expect(standIn.requests().at(-1)).toMatchObject({ feature: 'description-shorten' })
    setMode('overloaded')
    await flow().shorten()
    expect(useUiStore.getState().toast?.message).toBe('Overloaded')
    expect(flow().html).toContain('A letter ends eleven winters')

    vi.useFakeTimers()
    flow().save('<p onclick="x()">Edited <em>by hand</em></p><img src=x>')
    expect(useProjectStore.getState().metadata.description).toBe('<p>Edited <em>by hand</em></p>')
    useUiStore.getState().openAiModal('description')
    vi.advanceTimersByTime(1100)
    expect(useUiStore.getState().aiModal).toBeNull()
  })

  it('description: failures end in the error view and "Try Again" works', async () => {
    const flow = useDescriptionFlow.getState
    for (const [mode, error] of [
      ['slow', messages.timedOut],
      ['empty', emptyDescriptionMessage],
      ['rate-limit', messages.rateLimited],
      ['drop', messages.unreachable],
    ] as const) {
      setMode(mode)
      await flow().generate(true)
      expect(flow().phase, mode).toBe('error')
      expect(flow().error, mode).toBe(error)
      setMode('ok')
      await flow().generate(true) // Try Again
      expect(flow().phase, mode).toBe('result')
    }
  })

  it('blurb: drops the quotation marks, counts words, shortens and saves the draft', async () => {
    const flow = useBlurbFlow.getState
    useProjectStore.setState({ chapters: words(3000) })
    await flow().generate(false)
    expect(flow().phase).toBe('short-confirm')
    await flow().generate(true)
    expect(flow().blurb.startsWith('Eleven winters')).toBe(true)
    expect(flow().blurb.endsWith('her?')).toBe(true)
    const request = standIn.requests()[0]
    expect(request).toMatchObject({ feature: 'blurb', maxTokens: 512 })
    expect(request.userMessage.split('\n')[6]).toBe('Not yet written.')

    setMode('long')
    await flow().regenerate()
    expect(countBlurbWords(flow().blurb)).toBe(160)
    setMode('ok')
    await flow().shorten()
    expect(flow().blurb).toBe('Eleven winters of silence. Then the letters came.')

    setMode('empty')
    await flow().regenerate()
    expect([flow().phase, flow().error]).toEqual(['error', emptyBlurbMessage])

    setMode('ok')
    await flow().generate(true)
    flow().startEditing()
    flow().setDraft('My own words.')
    flow().save()
    expect(useProjectStore.getState().metadata.backCoverBlurb).toBe('My own words.')
    expect(flow().blurb).toBe('My own words.')
  })

  it('keywords: parses fenced JSON, fills the seven rows and saves the ticked ones', async () => {
    const flow = useKeywordsFlow.getState
    await flow().analyze()
    expect(standIn.requests()).toHaveLength(1)
    expect(flow().phase).toBe('result')
    expect(flow().rows.map((r) => r.checked)).toEqual([true, true, true, true, false, false, false])
    expect(flow().categories.map((c) => c.bisac)).toEqual(['FIC031000', ''])
    flow().toggle(1)
    flow().setKeyword(5, '  slow burn  ')
    expect(flow().rows[5].checked).toBe(true)
    flow().setKeyword(5, '')
    expect(flow().rows[5].checked).toBe(true)
    flow().save()
    expect(useProjectStore.getState().metadata.keywords).toEqual(['gothic lighthouse mystery', 'haunted coastal suspense', 'letters from the dead'])
    expect(useProjectStore.getState().metadata.bisacCodes).toEqual(['FIC031000'])
  })

  it('keywords and review ask once more after prose, then give up', async () => {
    setMode(['prose', 'ok'])
    await useKeywordsFlow.getState().analyze()
    expect(useKeywordsFlow.getState().phase).toBe('result')
    const [first, second] = standIn.requests()
    expect(second.userMessage).toBe(`${first.userMessage}\n\n${kRetryJsonSentence}`)

    setMode('prose')
    await useKeywordsFlow.getState().analyze()
    expect(useKeywordsFlow.getState().error).toBe(unparsableKeywordsMessage)
    expect(standIn.requests()).toHaveLength(4)

    setMode(['prose', 'overloaded'])
    await useKeywordsFlow.getState().analyze()
    expect(useKeywordsFlow.getState().error).toBe('Overloaded')

    const review = useReviewFlow.getState
    review().syncOffered(null)
    setMode('prose')
    await review().run()
    expect([review().phase, review().error]).toEqual(['error', unprocessableReviewMessage])
    setMode('slow')
    await review().run()
    expect(review().error).toBe(messages.timedOut)
  })

  it('review: builds the record, links chapters by title and saves it', async () => {
    useProjectStore.setState({
      chapters: [
        chapter('c1', { title: 'Chapter 1', content: '<p>Text</p>', wordCount: 10 }),
        chapter('c2', { title: 'Gone Chapter', trashed: true }),
      ],
    })
    const flow = useReviewFlow.getState
    flow().syncOffered('romance')
    flow().toggleCategory('Pacing')
    await flow().run()
    expect(flow().phase).toBe('result')
    const request = standIn.requests()[0]
    expect(request).toMatchObject({ feature: 'review', maxTokens: 4096 })
    expect(request.userMessage.split('\n')[4]).toBe(
      'POV Consistency, Dialogue, Timeline & Continuity, Opening Strength, Ending Satisfaction, Show vs Tell, Repetition',
    )
    const review = flow().review!
    expect(review.top_three_priorities).toHaveLength(3)
    expect(review.categories.map((c) => c.rating)).toEqual(['Needs Work', 'Adequate'])

    useUiStore.getState().openAiModal('review')
    flow().openChapter('Gone Chapter')
    expect(useUiStore.getState().toast?.message).toBe(chapterMissingMessage)
    expect(useUiStore.getState().aiModal).toBe('review')
    flow().openChapter('chapter 1 ')
    expect(useProjectStore.getState().activeChapterId).toBe('c1')
    expect(useUiStore.getState().aiModal).toBeNull()

    flow().save()
    expect(useProjectStore.getState().metadata.aiReview).toEqual(review)
    // A later run that is not saved does not replace the saved review on reopening.
    flow().rerun()
    flow().opened()
    expect(flow().phase).toBe('result')
    expect(flow().review).toEqual(review)
  })
})

describe('review dialog state without the service', () => {
  beforeEach(() => {
    resetReviewFlow()
    resetProjectStore()
  })

  it('offers the nonfiction categories by genre and reselects on a genre change', () => {
    const flow = useReviewFlow.getState
    flow().syncOffered('academic-nonfiction')
    expect(flow().chosen()).toHaveLength(11)
    flow().syncOffered('romance')
    expect(flow().chosen()).toHaveLength(8)
    for (const key of flow().chosen()) flow().toggleCategory(key)
    expect(flow().chosen()).toEqual([])
    flow().toggleCategory('Pacing')
    flow().toggleCategory('Pacing')
    flow().syncOffered('self-help-business')
    expect(flow().chosen()).toHaveLength(11)
  })

  it('turns the progress line every 8 s and adds the long-wait line at 45 s', async () => {
    vi.useFakeTimers()
    configureAssistantClient({ transport: () => new Promise(() => undefined), timeoutMs: 600_000 })
    const flow = useReviewFlow.getState
    flow().syncOffered(null)
    void flow().run()
    vi.advanceTimersByTime(32_000)
    expect(flow().progressIndex).toBe(4)
    vi.advanceTimersByTime(8_000)
    expect([flow().progressIndex, flow().longWait]).toEqual([0, false])
    vi.advanceTimersByTime(5_000)
    expect(flow().longWait).toBe(true)
    flow().closed()
    expect([flow().progressIndex, flow().longWait]).toEqual([0, false])
    resetReviewFlow()
    resetAssistantClient()
    vi.useRealTimers()
  })
})
