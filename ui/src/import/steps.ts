// Work written as steps, each a small piece of it, so that a long run can be done in slices
// with the page answering between them. Run to its end in one go, the same steps give the same
// result.
export type Steps<T> = Generator<void, T, void>

export function finish<T>(steps: Steps<T>): T {
  for (;;) {
    const step = steps.next()
    if (step.done) return step.value
  }
}

export interface SliceOptions {
  // The longest the page is held by one slice, in milliseconds.
  sliceMs?: number
  // What runs between two slices; by default the page's next task.
  pause?: () => Promise<void>
  // Ends the run between two steps (the promise is rejected with the signal's reason).
  signal?: AbortSignal
}

export const SLICE_MS = 12

// A task of its own, after the tasks already waiting (timers, messages, input): a message to the
// page itself is not held back as a nested timer is, and unlike a prioritised continuation it
// lets what waits go first.
function nextTask(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0))
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}

export async function finishInSlices<T>(steps: Steps<T>, options: SliceOptions = {}): Promise<T> {
  const { sliceMs = SLICE_MS, pause = nextTask, signal } = options
  // The first slice is a task of its own too: the task that started the run (a message that
  // brought a whole manuscript, say) is not made longer by it.
  await pause()
  let began = performance.now()
  for (;;) {
    signal?.throwIfAborted()
    const step = steps.next()
    if (step.done) return step.value
    if (performance.now() - began >= sliceMs) {
      await pause()
      began = performance.now()
    }
  }
}
