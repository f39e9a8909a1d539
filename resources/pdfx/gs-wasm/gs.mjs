// Runs the WebAssembly Ghostscript with a command line as the native program takes it, or,
// given "--parts=N" first, converts page ranges of one book beside each other (parts.mjs).
import fs from 'node:fs'
import v8 from 'node:v8'
import loadGhostscript from '@okathira/ghostpdl-wasm'
import { callMain, mapArguments } from './memfs.mjs'

const args = process.argv.slice(2)

if (args[0]?.startsWith('--parts=')) {
  const { runParts } = await import('./parts.mjs')
  process.exitCode = await runParts(Number(args[0].slice('--parts='.length)), args.slice(1))
} else {
  // A short range of pages is run by the baseline compiler alone: optimising the converter's hot
  // code costs more than it gains in the second or so such a run takes, and competes with the
  // other runs for the processors. A whole book, or a long range, is worth the optimising.
  const SHORT_RANGE_PAGES = 64
  const pageOption = (name) => {
    const found = args.find((a) => a.startsWith(`-d${name}=`))
    return found ? Number(found.slice(name.length + 3)) : NaN
  }
  const rangePages = pageOption('LastPage') - (Number.isNaN(pageOption('FirstPage')) ? 1 : pageOption('FirstPage')) + 1
  if (rangePages > 0 && rangePages <= SHORT_RANGE_PAGES) v8.setFlagsFromString('--liftoff-only')
  const printErr = (text) => process.stderr.write(text + '\n')
  const gs = await loadGhostscript({ print: (text) => process.stdout.write(text + '\n'), printErr })
  const { inner, outputFile } = mapArguments(gs, args)
  let status = callMain(gs, inner, printErr)
  if (status === 0 && outputFile) {
    try {
      fs.writeFileSync(outputFile, gs.FS.readFile(outputFile))
    } catch (e) {
      printErr(`could not copy the output file out: ${e.message}`)
      status = 1
    }
  }
  process.exitCode = status
}
