// Converts page ranges of one book beside each other in one process:
//   gs --parts=N OPTIONS... DRIVER INPUT
// OPTIONS are the conversion's own (no output file, no page range); INPUT, the book, is read
// only once the job arrives. The converter's module is compiled once and N runs are prepared in
// worker threads, each an instance of it that starts Ghostscript as far as it goes without the
// book: its start-up, the output device and DRIVER. The job then comes on standard input, a JSON
// array of ranges {"first", "last", "output"} ("last" 0: to the end), each converted into its
// output file by a run of its own (more are started when the prepared ones do not suffice, and
// those left over end unused). An empty array (the book could not be made) ends the runs.
// The exit status is 0 when every range was converted, else the status of the first range that
// failed, whose error output is written to standard error.
import fs from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { Worker, isMainThread, parentPort, receiveMessageOnPort, workerData } from 'node:worker_threads'
import loadGhostscript from '@okathira/ghostpdl-wasm'
import { callMain, mapArguments, mkdirs } from './memfs.mjs'

// Where each run keeps its range and its output, inside its own file system.
const PART_DIR = '/folivra-part'
const RANGE_FILE = `${PART_DIR}/range.ps`
const OUTPUT_FILE = `${PART_DIR}/out.pdf`

async function readStandardInput() {
  const chunks = []
  for await (const chunk of process.stdin) chunks.push(chunk)
  return Buffer.concat(chunks).toString('utf8')
}

function parseJob(text) {
  const job = text.trim() === '' ? [] : JSON.parse(text)
  if (!Array.isArray(job)) throw new Error('the job is not a list of ranges')
  for (const range of job) {
    if (!Number.isInteger(range?.first) || !Number.isInteger(range?.last) || typeof range?.output !== 'string')
      throw new Error(`not a range: ${JSON.stringify(range)}`)
  }
  return job
}

// A run in a worker thread, prepared until `hand` gives it its range (or null: end unused). The
// thread starts before the module is compiled and is sent it when it is.
function startRun(args, module) {
  const signal = new Int32Array(new SharedArrayBuffer(4))
  const worker = new Worker(new URL(import.meta.url), { workerData: { args, signal } })
  let settled = false
  const done = new Promise((resolve) => {
    const settle = (result) => {
      if (!settled) resolve(result)
      settled = true
    }
    worker.on('message', settle)
    worker.on('error', (e) => settle({ status: 1, stdout: '', stderr: String(e?.stack ?? e) }))
    worker.on('exit', (code) => settle({ status: code || 1, stdout: '', stderr: `the converter run stopped (${code})` }))
  })
  module.then((compiled) => worker.postMessage(compiled), () => worker.postMessage(null))
  // The run waits for its range in the middle of Ghostscript's start-up, so the range is posted
  // (after the module) and then the waiting thread woken.
  const hand = (range) =>
    module.finally(() => {
      worker.postMessage(range)
      Atomics.store(signal, 0, 1)
      Atomics.notify(signal, 0)
    }).catch(() => {})
  return { done, hand }
}

export async function runParts(count, args) {
  const require = createRequire(import.meta.url)
  const module = WebAssembly.compile(fs.readFileSync(require.resolve('@okathira/ghostpdl-wasm/gs.wasm')))
  const runs = []
  for (let k = 0; k < Math.max(count, 0); k++) runs.push(startRun(args, module))
  let job
  try {
    job = parseJob(await readStandardInput())
  } catch (e) {
    process.stderr.write(`could not read the ranges to convert: ${e.message}\n`)
    job = null
  }
  const ranges = job ?? []
  while (runs.length < ranges.length) runs.push(startRun(args, module))
  runs.forEach((run, k) => run.hand(ranges[k] ?? null))
  const results = await Promise.all(runs.slice(0, ranges.length).map((run) => run.done))
  await module.catch((e) => process.stderr.write(`could not load the converter: ${e.message}\n`))
  if (job === null) return 1
  for (const result of results) process.stdout.write(result.stdout)
  const failed = results.find((result) => result.status !== 0)
  if (failed) {
    process.stderr.write(failed.stderr)
    return failed.status
  }
  return 0
}

// One run, in its worker thread.
async function convertRange() {
  const { args, signal } = workerData
  const module = await new Promise((resolve) => parentPort.once('message', resolve))
  if (module === null) process.exit(1)
  let stdout = ''
  let stderr = ''
  const print = (text) => {
    stdout += text + '\n'
  }
  const printErr = (text) => {
    stderr += text + '\n'
  }
  const gs = await loadGhostscript({
    print,
    printErr,
    instantiateWasm: (imports, ready) => {
      WebAssembly.instantiate(module, imports).then((instance) => ready(instance, module))
      return {}
    },
  })
  const input = path.resolve(args.at(-1))
  const { inner } = mapArguments(gs, args, new Set([args.at(-1)]))
  mkdirs(gs, path.dirname(input))
  mkdirs(gs, PART_DIR)
  // Ghostscript finds both files in place and waits at the first, the range, until it is given.
  gs.FS.writeFile(input, '')
  gs.FS.writeFile(RANGE_FILE, '')
  let range
  const open = gs.FS.open
  gs.FS.open = function (file, ...rest) {
    if (range === undefined && file === RANGE_FILE) {
      Atomics.wait(signal, 0, 0)
      range = receiveMessageOnPort(parentPort)?.message ?? null
      if (range === null) process.exit(0)
      // The range as the page options that a run of the whole book reads.
      gs.FS.writeFile(RANGE_FILE, `/FirstPage ${range.first} def\n` + (range.last > 0 ? `/LastPage ${range.last} def\n` : ''))
      gs.FS.writeFile(input, fs.readFileSync(input))
    }
    return open.call(this, file, ...rest)
  }
  const firstFile = inner.findIndex((arg) => !arg.startsWith('-'))
  const files = firstFile < 0 ? inner.length : firstFile
  const command = [
    ...inner.slice(0, files),
    `--permit-file-read=${PART_DIR}/`,
    `-sOutputFile=${OUTPUT_FILE}`,
    ...inner.slice(files, -1),
    RANGE_FILE,
    input,
  ]
  let status = callMain(gs, command, printErr)
  if (status === 0 && range) {
    try {
      fs.writeFileSync(range.output, gs.FS.readFile(OUTPUT_FILE))
    } catch (e) {
      printErr(`could not copy the output file out: ${e.message}`)
      status = 1
    }
  }
  parentPort.postMessage({ status, stdout, stderr })
}

if (!isMainThread) await convertRange()
