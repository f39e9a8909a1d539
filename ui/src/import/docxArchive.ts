// The bounds a Word file must keep before the converter reads it. A .docx is a ZIP package, and a
// small package can unpack to gigabytes or hold a million entries; the converter would take the
// page down with it. The package's own directory is checked first (entry count and declared
// sizes, nothing unpacked), then every entry is unpacked once in a stream that stops as soon as
// the real bytes pass the bounds, so a directory that lies about its sizes is caught as well.
import JSZip from 'jszip'
import { ImportRefusal } from './importRefusal'

export { ImportRefusal } from './importRefusal'

const MIB = 1024 * 1024

// A manuscript has a few dozen entries, a few megabytes of text markup and its pictures.
export const docxLimits = {
  entries: 2000,
  // Markup and everything else that is not a picture or another binary part.
  textBytes: 32 * MIB,
  // All entries together, pictures included.
  totalBytes: 96 * MIB,
}
export type DocxLimits = typeof docxLimits

const mb = (bytes: number): string => `${(bytes / MIB).toFixed(1)} MB`
const tooManyEntries = (limits: DocxLimits) =>
  new ImportRefusal(`This file could not be imported: it holds more than ${limits.entries.toLocaleString('en-US')} parts, far more than a Word manuscript has.`)
const tooMuchText = (limits: DocxLimits) =>
  new ImportRefusal(`This file could not be imported: its text unpacks to more than ${mb(limits.textBytes)}.`)
const tooLarge = (limits: DocxLimits) =>
  new ImportRefusal(`This file could not be imported: it unpacks to more than ${mb(limits.totalBytes)}.`)

// Parts that count against the text bound: the package's markup. Pictures and embedded
// binaries count against the total only.
const isTextPart = (name: string): boolean => /\.(xml|rels|vml|txt|htm|html)$/i.test(name) || !/\.[A-Za-z0-9]+$/.test(name)

export interface DirectoryEntry {
  name: string
  declaredSize: number
}

const EOCD = 0x06054b50
const ZIP64_LOCATOR = 0x07064b50
const ZIP64_EOCD = 0x06064b50
const CENTRAL_HEADER = 0x02014b50

function findEndOfDirectory(view: DataView): number {
  // The record is 22 bytes followed by a comment of at most 65,535 bytes.
  const last = view.byteLength - 22
  for (let at = last; at >= 0 && at >= last - 0xffff; at--) if (view.getUint32(at, true) === EOCD) return at
  return -1
}

// The central directory's entries with their declared sizes. Refuses a directory with more
// entries than the bound before reading any of them; a package whose directory cannot be
// found or read is left for the ZIP reader to reject.
export function readDirectory(bytes: Uint8Array, limits: DocxLimits = docxLimits): DirectoryEntry[] | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const end = findEndOfDirectory(view)
  if (end < 0) return null
  let count = view.getUint16(end + 10, true)
  let offset = view.getUint32(end + 16, true)
  const locator = end - 20
  if ((count === 0xffff || offset === 0xffffffff) && locator >= 0 && view.getUint32(locator, true) === ZIP64_LOCATOR) {
    const record = Number(view.getBigUint64(locator + 8, true))
    if (record + 56 <= bytes.length && view.getUint32(record, true) === ZIP64_EOCD) {
      count = Number(view.getBigUint64(record + 32, true))
      offset = Number(view.getBigUint64(record + 48, true))
    }
  }
  if (count > limits.entries) throw tooManyEntries(limits)
  const entries: DirectoryEntry[] = []
  let at = offset
  const decoder = new TextDecoder()
  while (at + 46 <= bytes.length && view.getUint32(at, true) === CENTRAL_HEADER) {
    if (entries.length >= limits.entries) throw tooManyEntries(limits)
    const nameLength = view.getUint16(at + 28, true)
    const extraLength = view.getUint16(at + 30, true)
    const commentLength = view.getUint16(at + 32, true)
    let declaredSize = view.getUint32(at + 24, true)
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength))
    if (declaredSize === 0xffffffff) {
      // The real size sits in the ZIP64 extra field, first of its values.
      let extra = at + 46 + nameLength
      const extraEnd = Math.min(extra + extraLength, bytes.length)
      while (extra + 4 <= extraEnd) {
        const id = view.getUint16(extra, true)
        const size = view.getUint16(extra + 2, true)
        if (id === 0x0001 && extra + 12 <= extraEnd) {
          declaredSize = Number(view.getBigUint64(extra + 4, true))
          break
        }
        extra += 4 + size
      }
    }
    entries.push({ name, declaredSize })
    at += 46 + nameLength + extraLength + commentLength
  }
  return entries
}

export function checkDeclaredSizes(entries: readonly DirectoryEntry[], limits: DocxLimits = docxLimits): void {
  let text = 0
  let total = 0
  for (const e of entries) {
    total += e.declaredSize
    if (isTextPart(e.name)) text += e.declaredSize
    if (text > limits.textBytes) throw tooMuchText(limits)
    if (total > limits.totalBytes) throw tooLarge(limits)
  }
}

// The parts the import reads itself, as text.
export const DOCUMENT_PART = 'word/document.xml'
export const CORE_PART = 'docProps/core.xml'

export interface CheckedArchive {
  zip: JSZip
  // The markup of the parts named, for those present.
  parts: Map<string, string>
  // The unpacked size of every entry, in bytes.
  sizes: Map<string, number>
}

// JSZip's own chunked reader (its typings leave it out): data arrives piece by piece and stops
// when paused.
interface EntryStream {
  on(event: 'data', f: (chunk: Uint8Array) => void): EntryStream
  on(event: 'error', f: (e: Error) => void): EntryStream
  on(event: 'end', f: () => void): EntryStream
  pause(): void
  resume(): void
}
const entryStream = (file: JSZip.JSZipObject): EntryStream =>
  (file as unknown as { internalStream(type: 'uint8array'): EntryStream }).internalStream('uint8array')

// Unpacks one entry in a stream, counting its real bytes against the running totals; stops
// the stream as soon as a bound is passed. Keeps the bytes only when asked to.
function streamEntry(
  file: JSZip.JSZipObject,
  keep: boolean,
  count: (n: number) => ImportRefusal | null,
): Promise<Uint8Array[] | null> {
  return new Promise((resolve, reject) => {
    const chunks: Uint8Array[] = []
    const stream = entryStream(file)
    let stopped = false
    // The inflater hands over the whole output of one input block before a pause takes
    // effect, so pieces may still come after the refusal; they are dropped.
    stream.on('data', (chunk: Uint8Array) => {
      if (stopped) return
      const refusal = count(chunk.length)
      if (refusal) {
        stopped = true
        stream.pause()
        chunks.length = 0
        reject(refusal)
        return
      }
      if (keep) chunks.push(chunk)
    })
    stream.on('error', (e: Error) => reject(e))
    stream.on('end', () => resolve(keep ? chunks : null))
    stream.resume()
  })
}

const joinText = (chunks: Uint8Array[]): string => {
  const decoder = new TextDecoder()
  return chunks.map((c) => decoder.decode(c, { stream: true })).join('') + decoder.decode()
}

// Checks the package against the bounds and opens it; gives the opened package with the text
// of the parts asked for. Fails with an `ImportRefusal` for a package out of bounds, and with
// the ZIP reader's error for one that is not a ZIP package.
export async function openCheckedArchive(
  bytes: Uint8Array,
  wanted: readonly string[] = [DOCUMENT_PART, CORE_PART],
  limits: DocxLimits = docxLimits,
): Promise<CheckedArchive> {
  const directory = readDirectory(bytes, limits)
  if (directory) checkDeclaredSizes(directory, limits)
  const zip = await JSZip.loadAsync(bytes)
  const files = Object.values(zip.files).filter((f) => !f.dir)
  if (files.length > limits.entries) throw tooManyEntries(limits)
  let text = 0
  let total = 0
  const parts = new Map<string, string>()
  const sizes = new Map<string, number>()
  for (const file of files) {
    const textPart = isTextPart(file.name)
    let size = 0
    const chunks = await streamEntry(file, wanted.includes(file.name), (n) => {
      size += n
      total += n
      if (textPart) text += n
      if (text > limits.textBytes) return tooMuchText(limits)
      if (total > limits.totalBytes) return tooLarge(limits)
      return null
    })
    sizes.set(file.name, size)
    if (chunks) parts.set(file.name, joinText(chunks))
  }
  return { zip, parts, sizes }
}
