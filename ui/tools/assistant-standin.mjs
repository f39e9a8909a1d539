// A local stand-in for the writing-assistant service: POST /api/ai with canned replies per
// feature and scripted failure modes, bound to 127.0.0.1 on a free port. Used by the tests and
// for trying the assistant's screens without the real service.
//
//   node tools/assistant-standin.mjs [--mode MODE] [--port N]
// prints "assistant stand-in: http://127.0.0.1:<port>" and serves until stopped.
//
// Modes (the next requests are answered this way; a script is a list used one per request, the
// last entry staying in force):
//   ok           canned replies (HTML with markup that must be sanitised, a quoted blurb,
//                fenced JSON for keywords and the review)
//   long         a description over Amazon's 4,000 characters and a blurb over 150 words
//   prose        a reply without JSON (keywords and review ask again)
//   empty        status 200 with empty content
//   error-field  status 200 with an "error" member
//   rate-limit   status 429
//   overloaded   status 500 with {"error":"Overloaded"}
//   not-json     status 503 with a body that is not JSON
//   slow         answers after `slowMs` (default 30 s): longer than the client waits
//   drop         closes the connection without an answer
// Control: POST /__standin/mode {"mode":M} or {"script":[M,…]} (also "slowMs"); GET
// /__standin/requests gives the requests received; POST /__standin/reset clears both.
import http from 'node:http'

const lorem =
  'The lighthouse keeper had not spoken to another soul in eleven winters, and then the letters began to arrive — each one addressed to a woman who had drowned before he was born. '

export const canned = {
  description:
    '<p><b>Some doors should stay closed.</b></p><script>alert(1)</script><h2 class="x">When the tide turns</h2>' +
    '<p style="color:red">Eleven winters of silence end with a letter. <i>Then another.</i></p>',
  longDescription: `<p>${lorem.repeat(24)}</p>`,
  shortDescription: '<p><b>Some doors should stay closed.</b> A letter ends eleven winters of silence.</p>',
  blurb: '"Eleven winters of silence.\n\nThen the letters came — addressed to a woman drowned before he was born.\n\nWho is still writing to her?"',
  longBlurb: 'word '.repeat(160).trim(),
  shortBlurb: 'Eleven winters of silence. Then the letters came.',
  keywords:
    'Here are my suggestions:\n```json\n' +
    JSON.stringify(
      {
        keywords: [
          { keyword: 'gothic lighthouse mystery', reasoning: 'Setting and mood readers search for.' },
          { keyword: 'books like Rebecca', reasoning: 'Comparable title.' },
          { keyword: 'haunted coastal suspense', reasoning: 'Sub-genre.' },
          { keyword: 'letters from the dead', reasoning: 'Premise.' },
        ],
        categories: [
          { bisac: 'FIC031000', name: 'FICTION / Thrillers / Suspense', reasoning: 'Closest match.' },
          { bisac: '', name: 'FICTION / Gothic', reasoning: 'Crossover.' },
        ],
      },
      null,
      2,
    ) +
    '\n```\nGood luck!',
  review: JSON.stringify({
    overall_impression: 'A haunting premise carried by a patient voice.',
    top_three_priorities: ['Tighten the middle', 'Sharpen the keeper', 'Foreshadow the ending', 'Fourth'],
    categories: [
      {
        name: 'Pacing',
        rating: 'Needs Work',
        summary: 'The middle drags.',
        observations: [{ chapter: 'chapter 1 ', observation: 'Long weather passages.', suggestion: 'Cut by half.' }],
      },
      { name: 'Dialogue', rating: 'Excellent', summary: '', observations: [{ chapter: 'Gone Chapter', observation: 'Voices blur.' }] },
    ],
  }),
  prose: 'I am sorry, I cannot answer in JSON today.',
}

function replyFor(feature, mode) {
  switch (mode) {
    case 'long':
      if (feature === 'description') return canned.longDescription
      if (feature === 'blurb') return canned.longBlurb
      break
    case 'prose':
      return canned.prose
    case 'empty':
      return ''
  }
  switch (feature) {
    case 'description':
      return canned.description
    case 'description-shorten':
      return canned.shortDescription
    case 'blurb':
      return canned.blurb
    case 'blurb-shorten':
      return canned.shortBlurb
    case 'keywords':
      return canned.keywords
    case 'review':
      return canned.review
    default:
      return ''
  }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = []
    req.on('data', (d) => parts.push(d))
    req.on('end', () => resolve(Buffer.concat(parts).toString('utf8')))
    req.on('error', reject)
  })
}

function send(res, status, body, type = 'application/json') {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body) })
  res.end(body)
}

export async function startStandIn({ mode = 'ok', port = 0, slowMs = 30000 } = {}) {
  const state = { script: [mode], slowMs, requests: [] }
  const nextMode = () => (state.script.length > 1 ? state.script.shift() : state.script[0])
  const sockets = new Set()

  const server = http.createServer(async (req, res) => {
    try {
      const body = await readBody(req)
      if (req.method === 'POST' && req.url === '/__standin/mode') {
        const asked = JSON.parse(body || '{}')
        state.script = Array.isArray(asked.script) && asked.script.length > 0 ? [...asked.script] : [asked.mode ?? 'ok']
        if (typeof asked.slowMs === 'number') state.slowMs = asked.slowMs
        return send(res, 200, JSON.stringify({ script: state.script }))
      }
      if (req.method === 'POST' && req.url === '/__standin/reset') {
        state.script = ['ok']
        state.requests = []
        return send(res, 200, '{}')
      }
      if (req.method === 'GET' && req.url === '/__standin/requests') return send(res, 200, JSON.stringify(state.requests))
      if (req.method !== 'POST' || req.url !== '/api/ai') return send(res, 404, JSON.stringify({ error: 'Not found' }))

      let request = {}
      try {
        request = JSON.parse(body)
      } catch {
        return send(res, 400, JSON.stringify({ error: 'Bad request body' }))
      }
      const current = nextMode()
      state.requests.push({ ...request, mode: current, contentType: req.headers['content-type'] ?? '' })
      switch (current) {
        case 'rate-limit':
          return send(res, 429, JSON.stringify({ content: 'ignored', error: 'quota' }))
        case 'overloaded':
          return send(res, 500, JSON.stringify({ error: 'Overloaded' }))
        case 'not-json':
          return send(res, 503, '<html>Service Unavailable</html>', 'text/html')
        case 'error-field':
          return send(res, 200, JSON.stringify({ error: 'The model refused this request.' }))
        case 'drop':
          req.socket.destroy()
          return
        case 'slow':
          await new Promise((r) => setTimeout(r, state.slowMs))
          if (!res.destroyed) send(res, 200, JSON.stringify({ content: replyFor(request.feature, 'ok') }))
          return
        default:
          return send(res, 200, JSON.stringify({ content: replyFor(request.feature, current), usage: { tokens: 1 } }))
      }
    } catch (error) {
      if (!res.headersSent) send(res, 500, JSON.stringify({ error: String(error) }))
    }
  })
  server.on('connection', (s) => {
    sockets.add(s)
    s.on('close', () => sockets.delete(s))
  })
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', resolve)
  })
  const address = server.address()
  const url = `http://127.0.0.1:${address.port}`
  return {
    url,
    port: address.port,
    state,
    setMode(m) {
      state.script = Array.isArray(m) ? [...m] : [m]
    },
    requests: () => state.requests,
    close: () =>
      new Promise((resolve) => {
        for (const s of sockets) s.destroy()
        server.close(() => resolve())
      }),
  }
}

const isMain = process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href
if (isMain) {
  const arg = (name, fallback) => {
    const i = process.argv.indexOf(name)
    return i >= 0 ? process.argv[i + 1] : fallback
  }
  const standIn = await startStandIn({ mode: arg('--mode', 'ok'), port: Number(arg('--port', '0')) })
  console.log(`assistant stand-in: ${standIn.url}`)
  const stop = () => standIn.close().then(() => process.exit(0))
  process.on('SIGINT', stop)
  process.on('SIGTERM', stop)
}
