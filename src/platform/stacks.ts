/**
 * A remover for one push onto a stack: it takes out the newest entry equal to
 * `entry` and acts only once, so a second call cannot remove someone else's.
 */
export function removerFor<T>(stack: T[], entry: T): () => void {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    const at = stack.lastIndexOf(entry);
    if (at >= 0) stack.splice(at, 1);
  };
}
