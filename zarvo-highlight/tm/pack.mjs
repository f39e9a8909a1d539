// Packs the TextMate grammars named in languages.list for the highlighter's built-in set.
//   node pack.mjs LIST OUT_DIR
// writes OUT_DIR/tm-grammars.bin (each grammar as compact JSON, deflated, one after another)
// and OUT_DIR/tm-grammars.list (one line per grammar: scope, name, extensions joined by
// commas, offset and size in the .bin, tab-separated). Only the keys the highlighter reads are
// kept. The grammars a listed one embeds by scope come along when the collection has them.
import fs from 'node:fs'
import path from 'node:path'
import zlib from 'node:zlib'
import { fileURLToPath } from 'node:url'
import { rewriteLookbehinds } from './lookbehind.mjs'

const [listFile, outDir] = process.argv.slice(2)
const here = path.dirname(fileURLToPath(import.meta.url))
const grammarDir = path.join(here, 'node_modules', 'tm-grammars', 'grammars')
const { grammars: index } = await import(path.join(here, 'node_modules', 'tm-grammars', 'index.js'))

const kept = new Set(['name', 'scopeName', 'displayName', 'fileTypes', 'patterns', 'repository', 'match', 'begin',
  'end', 'while', 'captures', 'beginCaptures', 'endCaptures', 'whileCaptures', 'contentName', 'include',
  'applyEndPatternLast'])
// Languages the hand-written grammars give under other scope names: includes of them go there.
const scopeAliases = { 'source.cpp': 'source.c++', 'source.shell': 'source.shell.bash' }
function aliased(include) {
  const [scope, sub] = include.split('#')
  return scopeAliases[scope] ? scopeAliases[scope] + (sub === undefined ? '' : '#' + sub) : include
}
function compact(rule) {
  if (Array.isArray(rule)) return rule.map(compact)
  if (!rule || typeof rule !== 'object') return rule
  const out = {}
  for (const [k, v] of Object.entries(rule)) {
    if (k === 'include' && typeof v === 'string') {
      out[k] = aliased(v)
      continue
    }
    if ((k === 'match' || k === 'begin' || k === 'end' || k === 'while') && typeof v === 'string') {
      out[k] = rewriteLookbehinds(v)
      continue
    }
    // Under captures and the repository the keys are numbers and names, not rule keys.
    if (kept.has(k)) out[k] = k === 'repository' || k.endsWith('aptures') ? compactMap(v) : compact(v)
  }
  return out
}
function compactMap(map) {
  const out = {}
  for (const [k, v] of Object.entries(map || {})) out[k] = compact(v)
  return out
}
function includedScopes(rule, into) {
  if (Array.isArray(rule)) rule.forEach((r) => includedScopes(r, into))
  else if (rule && typeof rule === 'object') {
    if (typeof rule.include === 'string' && !rule.include.startsWith('#') && !rule.include.startsWith('$'))
      into.add(aliased(rule.include).split('#')[0])
    for (const v of Object.values(rule)) includedScopes(v, into)
  }
  return into
}

const byName = new Map(index.map((g) => [g.name, g]))
const files = new Map()
for (const f of fs.readdirSync(grammarDir)) {
  if (!f.endsWith('.json')) continue
  const grammar = JSON.parse(fs.readFileSync(path.join(grammarDir, f), 'utf8'))
  files.set(grammar.scopeName, { file: f.slice(0, -5), grammar })
}
const wanted = fs.readFileSync(listFile, 'utf8').split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean)
// The scopes the hand-written grammars beside this folder give are theirs.
const ownDir = path.join(here, '..', 'grammars')
const skipScopes = new Set(fs.readdirSync(ownDir).filter((f) => f.endsWith('.sublime-syntax'))
  .map((f) => /^scope:\s*(\S+)/m.exec(fs.readFileSync(path.join(ownDir, f), 'utf8'))?.[1]).filter(Boolean))
const order = []
const seen = new Set()
function add(scope) {
  if (seen.has(scope) || skipScopes.has(scope) || !files.has(scope)) return
  seen.add(scope)
  const { grammar } = files.get(scope)
  for (const dep of includedScopes(grammar, new Set())) add(dep)
  order.push(scope)
}
for (const name of wanted) {
  const entry = [...files.values()].find((f) => f.file === name)
  if (!entry) throw new Error(`no grammar named ${name} in the collection`)
  if (skipScopes.has(entry.grammar.scopeName)) throw new Error(`${name}: a hand-written grammar has its scope`)
  add(entry.grammar.scopeName)
}

const chunks = []
const lines = []
let offset = 0
for (const scope of order) {
  const { file, grammar } = files.get(scope)
  const meta = byName.get(file)
  const extensions = [...new Set([file, ...(meta?.aliases ?? []), ...(grammar.fileTypes ?? [])].map((e) => e.replace(/^\./, '')))]
  const data = zlib.deflateSync(Buffer.from(JSON.stringify(compact(grammar))), { level: 9 })
  const name = meta?.displayName ?? grammar.displayName ?? grammar.name ?? file
  lines.push([scope, name, extensions.join(','), offset, data.length].join('\t'))
  chunks.push(data)
  offset += data.length
}
fs.mkdirSync(outDir, { recursive: true })
fs.writeFileSync(path.join(outDir, 'tm-grammars.bin'), Buffer.concat(chunks))
fs.writeFileSync(path.join(outDir, 'tm-grammars.list'), lines.join('\n') + '\n')
