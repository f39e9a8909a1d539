// The page's modules import one another in one direction: a module never reaches itself through
// its imports (type imports included, since they tie the modules' meaning together as much).
// Modules that import each other start with whatever the other had defined when the circle
// closed, and a change to one reaches into the other.
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const root = path.dirname(fileURLToPath(import.meta.url))
const isModule = (name: string) => /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !name.endsWith('.d.ts')

function modulesUnder(folder: string): string[] {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name)
    if (entry.isDirectory()) return modulesUnder(full)
    return isModule(entry.name) ? [full] : []
  })
}

// The page's own modules that `file` names in its static imports and re-exports, and in its
// dynamic imports.
function importsOf(file: string): string[] {
  const text = fs.readFileSync(file, 'utf8')
  const named = [...text.matchAll(/^\s*(?:import|export)\b[^'";]*?\bfrom\s*['"]([^'"]+)['"]|\bimport\(\s*['"]([^'"]+)['"]\s*\)/gm)]
  return named.flatMap((m) => {
    const spec = m[1] ?? m[2]
    if (!spec.startsWith('.')) return []
    const base = path.resolve(path.dirname(file), spec)
    const found = [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts'), path.join(base, 'index.tsx')].find(
      (candidate) => fs.existsSync(candidate) && fs.statSync(candidate).isFile(),
    )
    return found && isModule(found) ? [found] : []
  })
}

// Each circle of imports, as the modules along it.
function circles(modules: string[]): string[][] {
  const graph = new Map(modules.map((m) => [m, importsOf(m)]))
  const done = new Set<string>()
  const trail: string[] = []
  const found: string[][] = []
  const visit = (m: string) => {
    const at = trail.indexOf(m)
    if (at >= 0) {
      found.push([...trail.slice(at), m])
      return
    }
    if (done.has(m)) return
    trail.push(m)
    for (const next of graph.get(m) ?? []) visit(next)
    trail.pop()
    done.add(m)
  }
  modules.forEach(visit)
  return found
}

describe("the page's modules", () => {
  it('import one another in one direction', () => {
    const modules = modulesUnder(root)
    // The scan sees the imports: the entry module names the application's root.
    expect(importsOf(path.join(root, 'main.tsx'))).toContain(path.join(root, 'components/AppRoot.tsx'))
    const named = circles(modules).map((c) => c.map((m) => path.relative(root, m)).join(' -> '))
    expect(named).toEqual([])
  })
})
