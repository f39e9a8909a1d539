import type { ChapterRecord } from '../model/types'

// What the project's file holds, as this page last opened or saved it. A draft carries what
// changed since then (./drafts), never what the file holds already: the chapters as they were then (a chapter nobody edited is the very same
// record), the cover, and the pictures the file holds, by the data URLs the page shows them with
// and their names in the file. Pictures the file does not hold go to the back end once, apart,
// and later drafts name them (commands/draft_document.h).

export interface FileContent {
  path: string
  chapters: Map<string, ChapterRecord>
  cover: unknown
}
let fileContent: FileContent | null = null
let filePictures = new Map<string, string>()

// The data URLs of a chapter's pictures, each ending at the closing double quote.
const pictureCache = new WeakMap<ChapterRecord, string[]>()
export function picturesOf(c: ChapterRecord): string[] {
  let urls = pictureCache.get(c)
  if (!urls) {
    urls = []
    eachPicture(c.content ?? '', (url) => void urls!.push(url))
    pictureCache.set(c, urls)
  }
  return urls
}

// Each `"data:image/…"` up to its closing quote, found by plain search (a chapter of photographs
// is megabytes of Base64); `replace` gives what stands instead, or nothing to leave it.
export function eachPicture(html: string, replace: (url: string) => string | void): string {
  let out = ''
  let pos = 0
  for (let at = html.indexOf('"data:image/'); at >= 0; at = html.indexOf('"data:image/', pos)) {
    const end = html.indexOf('"', at + 1)
    if (end < 0) break
    const instead = replace(html.slice(at + 1, end))
    if (typeof instead === 'string') out += html.slice(pos, at + 1) + instead
    else out += html.slice(pos, end)
    pos = end
  }
  return pos === 0 ? html : out + html.slice(pos)
}

// The project now matches `path` in these chapters: after a load (with the names the file gives
// its pictures) or a save (the pictures the file no longer holds are forgotten).
export function rememberFileContent(
  path: string,
  chapters: readonly ChapterRecord[],
  cover: unknown,
  pictures?: Record<string, unknown>,
): void {
  fileContent = { path, chapters: new Map(chapters.map((c) => [c.id, c])), cover }
  if (pictures) {
    filePictures = new Map()
    for (const [name, url] of Object.entries(pictures)) if (typeof url === 'string') filePictures.set(url, name)
    return
  }
  const held = new Set(chapters.flatMap(picturesOf))
  for (const url of [...filePictures.keys()]) if (!held.has(url)) filePictures.delete(url)
}

export function forgetFileContent(): void {
  fileContent = null
  filePictures = new Map()
}

// What the file at `path` held when it was last opened or saved there; null for another file.
export function fileContentAt(path: string | null | undefined): FileContent | null {
  return fileContent && path === fileContent.path ? fileContent : null
}

// The name the file gives the picture of this data URL, if it holds it.
export const pictureNameInFile = (url: string): string | undefined => filePictures.get(url)
