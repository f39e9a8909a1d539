// The WebAssembly Ghostscript sees only its own in-memory file system: the files that its
// command line names are copied in at the same paths before a run, and its output file is
// copied out after it.
import fs from 'node:fs'
import path from 'node:path'

// Makes a folder and its missing ancestors in the in-memory file system.
export function mkdirs(gs, dir) {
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

// Copies a file of the real file system in at the same path; the path as the run names it.
export function copyIn(gs, file) {
  const absolute = path.resolve(file)
  mkdirs(gs, path.dirname(absolute))
  gs.FS.writeFile(absolute, fs.readFileSync(absolute))
  return absolute
}

export const isFile = (p) => {
  try {
    return fs.statSync(p).isFile()
  } catch {
    return false
  }
}

// The command line as the run inside sees it, every file it names copied in (`skip` names files
// that are not to be read yet: they are left for the caller), and the output file, if any.
export function mapArguments(gs, args, skip = new Set()) {
  let outputFile = null
  const inner = args.map((arg) => {
    const option = /^(-s[A-Za-z]+=|--permit-file-read=)(.*)$/.exec(arg)
    if (option) {
      const [, key, value] = option
      if (key === '-sOutputFile=') {
        outputFile = path.resolve(value)
        mkdirs(gs, path.dirname(outputFile))
        return key + outputFile
      }
      if (key === '--permit-file-read=') {
        mkdirs(gs, path.resolve(value))
        return arg
      }
      return isFile(value) ? key + copyIn(gs, value) : arg
    }
    if (arg.startsWith('-')) return arg
    if (skip.has(arg)) return path.resolve(arg)
    return isFile(arg) ? copyIn(gs, arg) : arg
  })
  return { inner, outputFile }
}

// Runs Ghostscript's main with `args`; its exit status (an abort counts as 1, its text written
// through `printErr`).
export function callMain(gs, args, printErr) {
  try {
    return gs.callMain(args)
  } catch (e) {
    if (typeof e?.status === 'number') return e.status
    printErr(String(e?.stack ?? e))
    return 1
  }
}
