// The office tools the import and Word-export tests use: documents written by other programs,
// and our own documents opened by one. Each run of the office suite gets a profile of its own,
// so tests running side by side do not share its lock.
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'

const found = (tool: string): boolean => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0

export const haveSoffice = found('soffice')
export const havePandoc = found('pandoc')

export function tempDir(prefix: string): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix))
}

// Converts `file` with the office suite (`to` such as "docx" or "txt:Text"); returns the new path.
export function officeConvert(file: string, to: string, outDir: string): string {
  const profile = tempDir('folivra-office-')
  try {
    const run = spawnSync(
      'soffice',
      [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', to, '--outdir', outDir, file],
      { encoding: 'utf8', timeout: 180_000 },
    )
    const ext = to.split(':')[0]
    const out = path.join(outDir, `${path.basename(file, path.extname(file))}.${ext}`)
    if (run.status !== 0 || !fs.existsSync(out)) throw new Error(`soffice failed: ${run.stderr || run.stdout}`)
    return out
  } finally {
    fs.rmSync(profile, { recursive: true, force: true })
  }
}

// Plain markdown: the quotes and dashes stay straight, for the import to make typographic.
export function pandocToDocx(markdown: string, outFile: string): void {
  const run = spawnSync('pandoc', ['-f', 'markdown-smart', '-t', 'docx', '-o', outFile], { input: markdown, encoding: 'utf8' })
  if (run.status !== 0) throw new Error(`pandoc failed: ${run.stderr}`)
}
