import { productTitle } from "./core/product";

// Start-up screen shown until the device and home screens arrive.
export function App() {
  return (
    <main className="screen">
      <h1>{productTitle()}</h1>
    </main>
  );
}
