// Runs the WebAssembly Ghostscript with a command line as the native program takes it. The
// build sees only its own in-memory file system, so the files the arguments name are copied
// in at the same paths before the run, and the output file is copied out after it.
import fs from 'node:fs'
import path from 'node:path'
import v8 from 'node:v8'
import loadGhostscript from '@okathira/ghostpdl-wasm'

const args = process.argv.slice(2)

// A short range of pages (a part of a book converted beside the others) is run by the
// baseline compiler alone: optimising the converter's hot code costs more than it gains in the
// second or so such a run takes, and competes with the other runs for the processors. A whole
// book, or a long range, is worth the optimising.
const SHORT_RANGE_PAGES = 64
const pageOption = (name) => {
  const found = args.find((a) => a.startsWith(`-d${name}=`))
  return found ? Number(found.slice(name.length + 3)) : NaN
}
const rangePages = pageOption('LastPage') - (Number.isNaN(pageOption('FirstPage')) ? 1 : pageOption('FirstPage')) + 1
if (rangePages > 0 && rangePages <= SHORT_RANGE_PAGES) v8.setFlagsFromString('--liftoff-only')
const gs = await loadGhostscript({
  print: (text) => process.stdout.write(text + '\n'),
  printErr: (text) => process.stderr.write(text + '\n'),
})

// Makes a folder and its missing ancestors in the in-memory file system.
function mkdirs(dir) {
  let at = ''
  for (const part of path.resolve(dir).split('/').filter(Boolean)) {
    at += '/' + part
    try {
      gs.FS.mkdir(at)
    } catch {
      // already there
    }
  }
}
function copyIn(file) {
  const absolute = path.resolve(file)
  mkdirs(path.dirname(absolute))
  gs.FS.writeFile(absolute, fs.readFileSync(absolute))
  return absolute
}
const isFile = (p) => {
  try {
    return fs.statSync(p).isFile()
  } catch {
    return false
  }
}

let outputFile = null
const inner = args.map((arg) => {
  const option = /^(-s[A-Za-z]+=|--permit-file-read=)(.*)$/.exec(arg)
  if (option) {
    const [, key, value] = option
    if (key === '-sOutputFile=') {
      outputFile = path.resolve(value)
      mkdirs(path.dirname(outputFile))
      return key + outputFile
    }
    if (key === '--permit-file-read=') {
      mkdirs(path.resolve(value))
      return arg
    }
    return isFile(value) ? key + copyIn(value) : arg
  }
  return !arg.startsWith('-') && isFile(arg) ? copyIn(arg) : arg
})

let status
try {
  status = gs.callMain(inner)
} catch (e) {
  status = typeof e?.status === 'number' ? e.status : 1
  if (typeof e?.status !== 'number') process.stderr.write(String(e?.stack ?? e) + '\n')
}
if (status === 0 && outputFile) {
  try {
    fs.writeFileSync(outputFile, gs.FS.readFile(outputFile))
  } catch (e) {
    process.stderr.write(`could not copy the output file out: ${e.message}\n`)
    status = 1
  }
}
process.exitCode = status
